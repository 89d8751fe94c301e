// The names of the volumes of a set, one after the other.
#include "outside/rar/rar_volume_name.h"

#include <algorithm>
#include <cctype>

namespace kx::rar {
namespace {

bool AllDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Adds one to the decimal number in `digits`, keeping its width (carry past it: false).
bool Increment(std::string& digits) {
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return true;
        }
        digits[i] = '0';
    }
    return false;
}

}  // namespace

std::string NextVolumeName(const std::string& name, bool newNumbering) {
    const std::size_t nameStart = name.find_last_of("\\:") + 1;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot < nameStart)
        return name + ".R00";
    const std::string ext = name.substr(dot + 1);
    const bool lower =
        std::any_of(ext.begin(), ext.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    if (newNumbering) {
        // NAME.partN.rar: the number before the last extension.
        const std::size_t part = name.rfind('.', dot - 1);
        if (part != std::string::npos && part >= nameStart) {
            std::string number = name.substr(part + 1, dot - part - 1);
            std::size_t digitsAt = number.find_first_of("0123456789");
            if (digitsAt != std::string::npos && AllDigits(number.substr(digitsAt))) {
                std::string digits = number.substr(digitsAt);
                if (!Increment(digits))
                    digits = "1" + digits;
                return name.substr(0, part + 1) + number.substr(0, digitsAt) + digits +
                       name.substr(dot);
            }
        }
    }
    std::string next = ext;
    if (AllDigits(ext)) {
        if (!Increment(next))
            next = "1" + next;
    } else if (ext.size() == 3 && std::isalpha(static_cast<unsigned char>(ext[0])) &&
               AllDigits(ext.substr(1))) {
        std::string digits = ext.substr(1);
        char letter = ext[0];
        if (!Increment(digits))
            ++letter;
        next = std::string(1, letter) + digits;
    } else {
        // After a self-extracting first volume the readers look for a lower-case name.
        const bool exe = ext.size() == 3 &&
                         std::tolower(static_cast<unsigned char>(ext[0])) == 'e' &&
                         std::tolower(static_cast<unsigned char>(ext[1])) == 'x' &&
                         std::tolower(static_cast<unsigned char>(ext[2])) == 'e';
        next = lower || exe ? "r00" : "R00";
    }
    return name.substr(0, dot + 1) + next;
}

}  // namespace kx::rar
