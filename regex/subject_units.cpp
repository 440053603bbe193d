#include "regex/subject_units.h"

#include "text/codepage.h"
#include "text/huge_pages.h"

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

}  // namespace

void ConvertSubject(std::string_view text, std::u16string& units) {
    units.clear();
    if (text.size() <= kSlice) {
        units = ToUtf16(text);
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
        units += ToUtf16(text.substr(from, end - from));
        from = end;
    }
}

}  // namespace qm
