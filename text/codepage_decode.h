// The loop shared by the decoders to UTF-16, with its fast path: runs of ASCII bytes go 16 at a
// time where SSE2 exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/huge_pages.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm {

// Widens the ASCII bytes at the start of [p, end) to code units at out and returns how many
// there were. `out` must have room for one unit per byte of [p, end): whole blocks of 16 are
// stored even when only part of a block is ASCII, and the caller overwrites the rest.
inline std::size_t WidenAscii(const std::uint8_t* p, const std::uint8_t* end, char16_t* out) {
    const std::uint8_t* const start = p;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
        const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
        if (high != 0) return static_cast<std::size_t>(p - start) + __builtin_ctz(high);
        p += 16;
        out += 16;
    }
#endif
    while (p < end && *p < 0x80) *out++ = *p++;
    return static_cast<std::size_t>(p - start);
}

// The number of ASCII bytes at the start of [p, end).
inline std::size_t AsciiPrefixLength(const std::uint8_t* p, const std::uint8_t* end) {
    const std::uint8_t* const start = p;
#if defined(__SSE2__)
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
        if (high != 0) return static_cast<std::size_t>(p - start) + __builtin_ctz(high);
        p += 16;
    }
#endif
    while (p < end && *p < 0x80) ++p;
    return static_cast<std::size_t>(p - start);
}

// Decodes bytes to UTF-16: ASCII bytes as they are, and each other byte through
// decodeOther(p, end, out), which reads one sequence at p (at least one byte, at most four),
// writes its code units at out (never more units than it reads bytes) and moves both pointers
// on. The units are gathered in a small buffer and appended, so the result is written once
// rather than zero-filled first.
template <typename DecodeOther>
std::u16string DecodeToUtf16(std::string_view bytes, DecodeOther decodeOther) {
    constexpr std::ptrdiff_t kChunkBytes = 8192;
    char16_t buffer[kChunkBytes + 4];  // a sequence may run up to 3 bytes past the chunk
    std::u16string result;
    ReserveOutput(result, bytes.size());  // never more code units than bytes
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        const std::uint8_t* const chunkEnd = end - p > kChunkBytes ? p + kChunkBytes : end;
        char16_t* out = buffer;
        while (p < chunkEnd) {
            const std::size_t ascii = WidenAscii(p, chunkEnd, out);
            p += ascii;
            out += ascii;
            while (p < chunkEnd && *p >= 0x80) decodeOther(p, end, out);
        }
        result.append(buffer, static_cast<std::size_t>(out - buffer));
    }
    return result;
}

}  // namespace qm
