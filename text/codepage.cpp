// Code page 936 <-> UTF-16 with the tables of codepage_tables. Decoding runs over every
// downloaded page, so ASCII goes 16 bytes at a time and a double-byte character is one lookup.
#include "text/codepage.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/codepage_decode.h"
#include "text/codepage_tables.h"

namespace qm {
namespace {

constexpr char16_t kDefaultUnit = u'?';
constexpr char kDefaultByte = '?';

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Narrows whole blocks of 8 ASCII units (0x01..0x7F) at p to bytes at out, up to `end`, and
// gives how many units it took: a multiple of 8, 0 when the first block holds anything else.
std::size_t NarrowAsciiBlocks(const char16_t* p, const char16_t* end, char* out) {
    std::size_t taken = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i highBits = _mm_set1_epi16(static_cast<short>(0xFF80));
    while (end - p >= 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(units, highBits), zero);
        const __m128i nonZero = _mm_xor_si128(_mm_cmpeq_epi16(units, zero), ascii);
        if (_mm_movemask_epi8(nonZero) != 0xFFFF) break;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + taken), _mm_packus_epi16(units, units));
        p += 8;
        taken += 8;
    }
#else
    (void)p, (void)end, (void)out;
#endif
    return taken;
}

// Encodes the one character at p (moving p past it, and past the combining marks composed
// into it) to one or two bytes at out; gives the number of bytes, or 0 for a zero unit.
std::size_t EncodeOne(const Cp936Tables& tables, const char16_t*& p, const char16_t* end,
                      char* out) {
    char16_t unit = *p++;
    if (unit == 0) return 0;
    if (IsHighSurrogate(unit) && p < end && IsLowSurrogate(*p)) {
        ++p;  // a supplementary character: the code page has none
        *out = kDefaultByte;
        return 1;
    }
    // A base character followed by combining marks becomes the precomposed character as long as
    // the code page has one; a mark that does not compose stays on its own.
    while (p < end && tables.IsCompositionMark(*p)) {
        const char16_t composed = tables.Compose(unit, *p);
        if (composed == 0) break;
        unit = composed;
        ++p;
    }
    const std::uint16_t bytes = tables.Encoding(unit);
    const bool doubleByte = bytes > 0xFF;
    out[0] = static_cast<char>(doubleByte ? bytes >> 8 : bytes);
    out[1] = static_cast<char>(bytes & 0xFF);
    return doubleByte ? 2 : 1;
}

// Encodes the units from p up to chunkEnd (a composition may read on up to end) into out, which
// has room for two bytes per unit, and gives the number of bytes written. Stops at a zero unit
// and sets `ended`.
std::size_t EncodeChunk(const Cp936Tables& tables, const char16_t*& p, const char16_t* chunkEnd,
                        const char16_t* end, char* out, bool& ended) {
    std::size_t written = 0;
    while (p < chunkEnd) {
        if (*p < 0x80 && *p != 0) {
            const std::size_t ascii = NarrowAsciiBlocks(p, chunkEnd, out + written);
            p += ascii;
            written += ascii;
            if (ascii > 0 && p < end && tables.IsCompositionMark(*p)) {
                --p;  // the block's last letter is encoded again, composed with the mark
                --written;
            }
            if (p == chunkEnd) break;
        }
        const std::size_t length = EncodeOne(tables, p, end, out + written);
        if (length == 0) {
            ended = true;
            break;
        }
        written += length;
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
