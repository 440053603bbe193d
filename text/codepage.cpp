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

// Encodes the units from p up to chunkEnd (a composition may read on up to end) into out, which
// has room for two bytes per unit, and gives the number of bytes written. Stops at a zero unit
// and sets `ended`.
std::size_t EncodeChunk(const Cp936Tables& tables, const char16_t*& p, const char16_t* chunkEnd,
                        const char16_t* end, char* out, bool& ended) {
    std::size_t written = 0;
    while (p < chunkEnd) {
        char16_t unit = *p++;
        if (unit == 0) {
            ended = true;
            break;
        }
        if (IsHighSurrogate(unit) && p < end && IsLowSurrogate(*p)) {
            ++p;  // a supplementary character: the code page has none
            out[written++] = kDefaultByte;
            continue;
        }
        // A base character followed by combining marks becomes the precomposed character as
        // long as the code page has one; a mark that does not compose stays on its own.
        while (p < end && tables.IsCompositionMark(*p)) {
            const char16_t composed = tables.Compose(unit, *p);
            if (composed == 0) break;
            unit = composed;
            ++p;
        }
        const std::uint16_t bytes = tables.Encoding(unit);
        const bool doubleByte = bytes > 0xFF;
        out[written] = static_cast<char>(doubleByte ? bytes >> 8 : bytes);
        out[written + 1] = static_cast<char>(bytes & 0xFF);
        written += doubleByte ? 2 : 1;
    }
    return written;
}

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
    constexpr std::ptrdiff_t kChunkUnits = 4096;
    char buffer[2 * kChunkUnits];  // gathered here and appended, so the result is written once
    Text result;
    ReserveOutput(result, units.size() * 2);
    const char16_t* p = units.data();
    const char16_t* const end = p + units.size();
    bool ended = false;
    while (p < end && !ended) {
        const char16_t* const chunkEnd = end - p > kChunkUnits ? p + kChunkUnits : end;
        const std::size_t length = EncodeChunk(tables, p, chunkEnd, end, buffer, ended);
        result.append(buffer, length);
    }
    return result;
}

}  // namespace qm
