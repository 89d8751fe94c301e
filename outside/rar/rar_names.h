// Entry names: the OEM name field and the Unicode form stored beside it.
#pragma once

#include <string>
#include <string_view>

#include "outside/rar/rar_codec.h"

namespace kx::rar {

struct EncodedName {
    Bytes raw;             // the name field
    bool unicode = false;  // the header needs FileFlag::Unicode
};

// A relative UTF-8 path ('/' or '\' between components) as a name field: ASCII names stand
// alone with backslashes; any other name is its CP437 form, a zero byte and the encoded
// UTF-16 form, so readers on any system get the real name back.
EncodedName EncodeEntryName(std::string_view utf8Path);
// The same with the DOS name beside it: `dosPath` (CP437, 8.3 components) fills the OEM part
// that DOS listings show, the real name goes into the Unicode form. A real name that is the
// DOS name itself stands alone.
EncodedName EncodeEntryName(std::string_view utf8Path, std::string_view dosPath);
// A name of a Unix system: '/' between components, a '\' of a name kept as it is (every
// reader, this one too, takes it for a separator: the format has no other), and the bytes of
// a name that is no valid UTF-8 kept as they are, in a name field without Unicode form.
EncodedName EncodeUnixEntryName(std::string_view hostPath, std::string_view dosPath);

// The name of a file header as UTF-8 with '/' between components. The Unicode form wins when
// present; a name field without it is CP437, except on Unix hosts where the bytes are kept
// (UTF-8 or not) and '\\' is a character of the name, not a separator.
std::string DecodeEntryName(const FileHeader& header);
// The OEM part of the name field: the DOS name (CP437, '\' between components). A name stored
// only as UTF-8 gives its CP437 form.
std::string DecodeDosName(const FileHeader& header);

// The encoded UTF-16 part on its own (exposed for tests): H, then flag bytes with four 2-bit
// operations each, most significant pair first.
Bytes EncodeUnicodeField(std::u16string_view name);
std::u16string DecodeUnicodeField(ByteView legacy, ByteView encoded);

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
bool IsValidUtf8(std::string_view bytes);

}  // namespace kx::rar
