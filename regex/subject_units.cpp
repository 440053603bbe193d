#include "regex/subject_units.h"

#include "text/codepage.h"
#include "text/huge_pages.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm {
namespace {

// Small enough that a slice and its units stay in the cache from conversion to copy.
constexpr std::size_t kSlice = 16 * 1024;

// The end of the slice of text that starts at `from`: just after a byte below 0x40 (which is
// never the second byte of a double-byte character, so the next byte starts a character and
// the slices convert to what the whole converts to), or the end of the text.
std::size_t SliceEnd(std::string_view text, std::size_t from) {
    if (text.size() - from <= kSlice) return text.size();
    for (std::size_t i = from + kSlice; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i - 1]) < 0x40) return i;
    }
    return text.size();
}

// Text decoded from code page 936 holds no surrogate at all; one quick pass settles that.
bool HasSurrogate(std::u16string_view units) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i mask = _mm_set1_epi16(static_cast<short>(0xF800));
    const __m128i surrogate = _mm_set1_epi16(static_cast<short>(0xD800));
    for (; i + 8 <= units.size(); i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units.data() + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, mask), surrogate)) != 0) {
            return true;
        }
    }
#endif
    for (; i < units.size(); ++i) {
        if ((units[i] & 0xF800) == 0xD800) return true;
    }
    return false;
}

}  // namespace

void ReplaceLoneSurrogates(std::u16string& units) {
    if (!HasSurrogate(units)) return;
    const std::size_t n = units.size();
    for (std::size_t i = 0; i < n; ++i) {
        char16_t u = units[i];
        if ((u & 0xF800) != 0xD800) continue;
        if (u < 0xDC00 && i + 1 < n && (units[i + 1] & 0xFC00) == 0xDC00) {
            ++i;  // a pair
        } else {
            units[i] = 0xFFFD;
        }
    }
}

void ConvertSubject(std::string_view text, std::u16string& units) {
    units.clear();
    if (text.size() <= kSlice) {
        units = ToUtf16(text);
        ReplaceLoneSurrogates(units);
        return;
    }
    // A character takes at least one byte, so the text's length in bytes is enough units.
    if (units.capacity() < text.size()) {
        std::u16string().swap(units);
        units.reserve(text.size());
        AdviseHugePages(units.data(), units.capacity() * sizeof(char16_t), {.populate = true});
    }
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = SliceEnd(text, from);
        // A slice ends on a character of its own, so no surrogate pair is cut.
        std::u16string slice = ToUtf16(text.substr(from, end - from));
        ReplaceLoneSurrogates(slice);
        units += slice;
        from = end;
    }
}

}  // namespace qm
