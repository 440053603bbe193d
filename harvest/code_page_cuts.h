// Where a page in a Windows code page may be cut into pieces that the system's converter, which
// keeps no state from one call to the next, decodes one by one as it would decode the whole.
//
// A piece ends where a character ends. Most code pages need nothing more: no byte below 0x30 (a
// control, a space, ASCII punctuation) is ever inside a character of theirs (the trail bytes of
// the double-byte code pages start at 0x31 or above, GB18030's four-byte sequences use 0x30..0x39
// between their lead bytes), so a piece ends after the last such byte. The two stateful code
// pages the system converts here are cut where their state is known:
// - UTF-7: after a byte outside the base64 alphabet, which ends any base64 run;
// - EBCDIC with SO/SI (IBM's double-byte code pages): where the text is in single-byte mode.
// (ISO-2022 is decoded by a state machine of our own, iso2022_decoder.h.)
#pragma once

#include <cstddef>
#include <string_view>

namespace qm {

// The length of the longest head of bytes, a page in codePage from a place cut here before, that
// decodes apart from what follows; 0 when no such place lies in bytes (a longer piece may hold
// one).
std::size_t CodePageCut(unsigned codePage, std::string_view bytes);

}  // namespace qm
