// Code page 936 <-> UTF-16 with the tables of codepage_tables. Decoding runs over every
// downloaded page, so ASCII goes 16 bytes at a time and a double-byte character is one lookup.
#include "text/codepage.h"

#include <cstdint>

#include "text/codepage_decode.h"
#include "text/codepage_tables.h"

namespace qm {
namespace {

constexpr char16_t kDefaultUnit = u'?';
constexpr char kDefaultByte = '?';

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::u16string ToUtf16(std::string_view text) {
    const Cp936Tables& tables = Cp936();
    return DecodeToUtf16(
        text, [&tables](const std::uint8_t*& p, const std::uint8_t* end, char16_t*& out) {
            // A lead byte and a valid trail byte are one character (or one "?" when the pair is
            // unassigned). Any other byte stands alone, so a bad lead byte never swallows the
            // ASCII byte after it.
            const char16_t pair = end - p >= 2 && p[1] >= 0x40 ? tables.Pair(p[0], p[1]) : 0;
            if (pair != 0) {
                *out++ = pair;
                p += 2;
            } else {
                *out++ = *p == 0x80 ? u'\u20AC' : kDefaultUnit;
                ++p;
            }
        });
}

Text FromUtf16(std::u16string_view units) {
    const Cp936Tables& tables = Cp936();
    units = units.substr(0, units.find(u'\0'));
    Text result(units.size() * 2, '\0');
    char* out = result.data();
    for (std::size_t i = 0; i < units.size();) {
        char16_t unit = units[i++];
        if (IsHighSurrogate(unit) && i < units.size() && IsLowSurrogate(units[i])) {
            ++i;  // a supplementary character: the code page has none
            *out++ = kDefaultByte;
            continue;
        }
        // A base character followed by combining marks becomes the precomposed character as
        // long as the code page has one; a mark that does not compose is written on its own.
        while (i < units.size() && tables.IsCompositionMark(units[i])) {
            const char16_t composed = tables.Compose(unit, units[i]);
            if (composed == 0) break;
            unit = composed;
            ++i;
        }
        const std::uint16_t bytes = tables.Encoding(unit);
        if (bytes == 0) {
            *out++ = kDefaultByte;
        } else if (bytes < 0x100) {
            *out++ = static_cast<char>(bytes);
        } else {
            *out++ = static_cast<char>(bytes >> 8);
            *out++ = static_cast<char>(bytes & 0xFF);
        }
    }
    result.resize(static_cast<std::size_t>(out - result.data()));
    return result;
}

}  // namespace qm
