// A program file changed after it was built is what a file virus leaves behind; the build
// writes the file's SHA-256 next to it, and /V compares.
#include "core/self_test.h"

#include <openssl/evp.h>

#include <cctype>
#include <memory>
#include <vector>

#include "platform/text/cp437.h"
#include "tui/message_box.h"

namespace kx {
namespace {

// Compares the SHA-256 of the program file with a stored hex digest and shows the outcome.
// RunSelfTest builds the two file names and opens a window, CheckProgramFile reads both files
// through Dos and reduces the comparison to one of four results, and RunSelfTest turns that into a
// message. Files are read whole into memory, and a separate flag tells an empty file from a failed
// read.
std::string ReadWhole(Dos& dos, std::string_view name, bool& ok) {
    ok = false;
    auto h = dos.Open(name, OpenAccess::Read);
    if (!h.ok()) return {};
    std::string data;
    std::vector<char> block(65536);
    for (;;) {
        auto got = dos.Read(h.value, block.data(), static_cast<uint32_t>(block.size()));
        if (!got.ok()) {
            dos.Close(h.value);
            return {};
        }
        // A successful read of zero bytes marks the end of the file.
        if (got.value == 0) break;
        data.append(block.data(), got.value);
    }
    dos.Close(h.value);
    ok = true;
    return data;
}

std::string Sha256Hex(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                                &EVP_MD_CTX_free);
    // A failing step gives an empty string, which can never equal the 64 characters of a
    // fingerprint, so CheckProgramFile then answers Changed.
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
        return {};
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        // High half first: the byte 0xA7 becomes "a7". The 32 bytes of the digest give 64
        // characters.
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

}  // namespace

SelfTestResult CheckProgramFile(Dos& dos, std::string_view programFile,
                                std::string_view fingerprintFile) {
    bool ok = false;
    std::string fingerprint = ReadWhole(dos, fingerprintFile, ok);
    // The fingerprint is checked first, so its absence is reported even if the program file cannot
    // be read either.
    if (!ok || fingerprint.size() < 64) return SelfTestResult::NoFingerprint;
    // Whatever follows the digest, such as a line end or a file name, is cut off. Lower-casing
    // then matches the digits Sha256Hex produces, so a digest in capitals is accepted too.
    fingerprint.resize(64);
    for (char& c : fingerprint) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string program = ReadWhole(dos, programFile, ok);
    if (!ok) return SelfTestResult::Unreadable;
    return Sha256Hex(program) == fingerprint ? SelfTestResult::Unchanged : SelfTestResult::Changed;
}

void RunSelfTest(Kollix& kx) {
    const KollixState& k = kx.K;
    const BaseColours& c = k.Colours;
    std::string program = kx.Pc.Start().programPath;
    std::string fingerprint = JoinPath(k.ProgramDir, "KOLLIX.CHK");
    Toolkit& tk = kx.Tk();
    tk.OpenWindow(15, 9, 65, 15, c.ColYellow, c.ColBlue, k.FrameStyle);
    tk.WriteCentred(11, 16, 64, MakeAttr(c.ColYellow, c.ColBlue), Cp("■■■ Viren-Selbsttest ■■■"));
    tk.WriteCentred(13, 16, 64, MakeAttr(15, c.ColBlue), Cp("Prüfe Programmdatei ..."));
    SelfTestResult result = CheckProgramFile(kx.Dos_, program, fingerprint);
    // The progress window is closed before the result box opens.
    tk.CloseWindow();
    std::string line2;
    std::string line1;
    int background = c.ColBlue;
    switch (result) {
        case SelfTestResult::Unchanged:
            line1 = Cp("  ■■■ Selbsttest: Programmdatei unverändert. ■■■  ");
            line1 += MarkBright;
            // The good result goes away by itself after 1500 ms and returns here; the other three
            // results share the red box below, which waits for a key.
            MessageBox(kx.Dialogs(), 11, line1, "", "", c.ColYellow, 15, background, false, 1500);
            return;
        case SelfTestResult::Changed:
            line1 = Cp("  ■■■ WARNUNG: Die Programmdatei wurde verändert! ■■■  ");
            line2 = Cp(" Möglicherweise ist KOLLIX.EXE von einem Virus befallen. ");
            break;
        case SelfTestResult::NoFingerprint:
            line1 = Cp("  ■■■ Selbsttest nicht möglich! ■■■  ");
            line2 = Cp(" Die Prüfsummendatei KOLLIX.CHK fehlt oder ist beschädigt. ");
            break;
        case SelfTestResult::Unreadable:
            line1 = Cp("  ■■■ Selbsttest nicht möglich! ■■■  ");
            line2 = Cp(" Die Programmdatei kann nicht gelesen werden. ");
            break;
    }
    line1 += MarkBlink;
    MessageBox(kx.Dialogs(), 11, line1, line2, "", c.ColYellow, 15, c.ColRed, true, 0);
}

}  // namespace kx
