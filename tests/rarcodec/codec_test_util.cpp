// Sample data for the codec tests.
#include "codec_test_util.h"

#include <random>

namespace kx::rar::codec::test {

// Generates input for the codec tests: word text, noise, a mixture of both with runs and repeats,
// and short records. Each function seeds its own generator, with a fixed number or the caller's,
// so the same call gives the same bytes again within a build. MixedSample cuts its text pieces out
// of a TextSample; the others stand alone.
Bytes TextSample(std::size_t size) {
    static const char* words[] = {"Archiv",  "Datei",   "Verzeichnis", "komprimiert", "der",
                                  "die",     "das",     "und",         "RAR",         "Fenster",
                                  "Tabelle", "Eintrag", "\r\n"};
    Bytes out;
    std::mt19937 rng(7);
    while (out.size() < size) {
        // The 13 is the number of entries in words and has to change with the list.
        const char* w = words[rng() % 13];
        out.insert(out.end(), w, w + std::strlen(w));
        out.push_back(' ');
    }
    // The last word may run past the end; cutting it gives exactly the size asked for.
    out.resize(size);
    return out;
}

Bytes RandomSample(std::size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(size);
    for (uint8_t& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

Bytes MixedSample(std::size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out;
    Bytes text = TextSample(50000);
    while (out.size() < size) {
        switch (rng() % 5) {
            case 0: {  // a piece of text
                std::size_t at = rng() % 40000;
                // The piece ends at 39999 + 4999 = 44998 at most, inside the 50000 bytes of text.
                out.insert(out.end(), text.begin() + at, text.begin() + at + rng() % 5000);
                break;
            }
            case 1: {  // noise
                for (unsigned n = rng() % 3000; n > 0; --n)
                    out.push_back(static_cast<uint8_t>(rng()));
                break;
            }
            case 2: {  // a run
                out.insert(out.end(), rng() % 1000, static_cast<uint8_t>(rng()));
                break;
            }
            default: {  // a repeat from far back
                if (out.size() < 10)
                    break;
                std::size_t len = 2 + rng() % 400;
                std::size_t from = rng() % out.size();
                // Reads by index while out grows, so the copy may overlap its own output: starting
                // 3 bytes before the end with len 8, abc goes on as abcabcab.
                for (std::size_t i = 0; i < len; ++i) out.push_back(out[from + i]);
                break;
            }
        }
    }
    out.resize(size);
    return out;
}

Bytes RecordSample(std::size_t records) {
    Bytes out;
    std::mt19937 rng(11);
    const char* names[] = {"Archiv", "Datei", "Fenster", "Tabelle"};
    for (std::size_t r = 0; r < records; ++r) {
        std::string line = std::string(names[rng() % 4]) + ":" + std::to_string(rng() % 7) +
                           (rng() % 3 ? "ab" : "xy") + ";";
        out.insert(out.end(), line.begin(), line.end());
        // A stray byte after about one record in four breaks up the matches, and makes the total
        // size depend on the draws.
        if (rng() % 4 == 0)
            out.push_back(static_cast<uint8_t>(rng()));
    }
    return out;
}

}  // namespace kx::rar::codec::test
