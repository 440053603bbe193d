#include "regex/subject_units.h"

#include <sys/mman.h>

#include <cstdint>

#include "regex/match_scan.h"
#include "text/codepage.h"

namespace qm {
namespace {

// Small enough that a slice and its units stay in the cache from conversion to copy.
constexpr std::size_t kSlice = 16 * 1024;
constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;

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

// Asks the kernel to back the whole 2 MiB pages of a buffer not yet written with huge pages,
// and to map its pages in one call rather than one fault at a time (where huge pages are off).
void PrepareBuffer(char16_t* data, std::size_t units) {
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + units * sizeof(char16_t)) & ~(kHugePage - 1);
    if (last <= first) return;
    void* const start = reinterpret_cast<void*>(first);
    madvise(start, last - first, MADV_HUGEPAGE);
#if defined(MADV_POPULATE_WRITE)
    madvise(start, last - first, MADV_POPULATE_WRITE);  // older kernels refuse it: no harm
#endif
}

}  // namespace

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
        PrepareBuffer(units.data(), units.capacity());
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
