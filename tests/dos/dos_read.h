// Reading a whole file back through the DOS calls, for the suites of both kinds of drive.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/dos/dos.h"

namespace kx::test {

// The file's bytes, or "<error N>" when it does not open; `chunkBytes` sets the size of each
// read, so a suite can make reads cross its drive's sector boundaries.
inline std::string ReadDosFileText(Dos& dos, const std::string& path,
                                   std::size_t chunkBytes = 256) {
    auto h = dos.Open(path, OpenAccess::Read);
    if (!h.ok())
        return "<error " + std::to_string(h.error) + ">";
    std::string out;
    std::vector<char> buf(chunkBytes);
    for (;;) {
        auto n = dos.Read(h.value, buf.data(), buf.size());
        if (!n.ok() || n.value == 0)
            break;
        out.append(buf.data(), n.value);
    }
    dos.Close(h.value);
    return out;
}

}  // namespace kx::test
