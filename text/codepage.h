// Conversion between code page 936 (GBK) and UTF-16. Neither direction ever fails: an invalid
// byte sequence becomes a default character, and a character the code page lacks becomes "?".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/text.h"

namespace qm {

// Decodes code page 936 bytes to UTF-16 code units (no terminator is added). 0x80 is the euro
// sign; invalid or unassigned sequences become U+003F ("?") one per offending byte sequence.
std::u16string ToUtf16(std::string_view text);

// Encodes UTF-16 to code page 936. A base character followed by a combining mark is written as
// the precomposed character where the code page has it; a character the code page lacks (and a
// lone surrogate) becomes "?". The result ends at the first zero code unit.
Text FromUtf16(std::u16string_view units);

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
bool IsValidUtf8(std::string_view bytes);
// Whether bytes begin some valid UTF-8 text: they are valid UTF-8, or would be but for a last
// character that their end cuts short (as a page cut at a limit or by a closed connection).
bool IsUtf8Prefix(std::string_view bytes);

// How many of the non-ASCII sequences in bytes are well-formed UTF-8, and how many are not (an
// ill-formed one counted once for each U+FFFD that decoding gives it). A last sequence that only
// the end of the bytes cuts short is counted in neither.
struct Utf8Census {
    std::size_t valid = 0;
    std::size_t invalid = 0;
};
Utf8Census CountUtf8Sequences(std::string_view bytes);

}  // namespace qm
