// Text and Bytes, and the operations every routine of the program is written with.
//
// Text holds bytes in code page 936 (GBK), never UTF-8. Positions count bytes from 1 and a
// search that finds nothing gives -1. A byte of 0x80 or above starts a double-byte character:
// searching, replacing, splitting and ToLower treat it and the next byte as one unit, so an
// occurrence never begins on a second byte. TextLeft/TextRight/TextMid/BytesLeft count plain
// bytes. Ignoring case folds the ASCII letters only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

using Text = std::string;                 // code page 936 bytes
using Bytes = std::vector<std::uint8_t>;  // a counted byte buffer

int TextLength(std::string_view t);
int BytesLength(const Bytes& b);

Text TextLeft(std::string_view t, int n);
Text TextRight(std::string_view t, int n);
Text TextMid(std::string_view t, int start, int n);

// First occurrence of s at or after start (left out or below 1: 1); -1 when start lies beyond
// the end; an empty s gives 1 when the searched part is not empty, else -1.
int FindText(std::string_view t, std::string_view s, std::optional<int> start = {},
             bool ignoreCase = false);

// Carries a unit boundary forward through a loop of FindText calls over one text: each call finds
// the boundary at its start by walking on from the one the previous call reached, instead of back
// over the run of double-byte characters before its start, so a loop whose starts move forward
// costs time linear in the text. A cursor serves one text, which must not change while it is
// used; given another text (another address or length) it starts again from the text's beginning,
// and a start before the boundary it holds is found as FindText without a cursor finds it.
class TextCursor {
  public:
    // The first unit boundary of t at or after the 0-based index i (i at most t's length).
    std::size_t BoundaryAtOrAfter(std::string_view t, std::size_t i);

  private:
    const char* text_ = nullptr;
    std::size_t size_ = 0;
    std::size_t boundary_ = 0;  // a unit boundary of that text
};

// FindText, with the unit boundary at start found through the cursor; same results.
int FindText(std::string_view t, std::string_view s, std::optional<int> start, bool ignoreCase,
             TextCursor& cursor);

// Last occurrence lying wholly in the first start - 1 bytes (left out or beyond the end: the
// whole text); -1 when start <= 1.
int FindTextReverse(std::string_view t, std::string_view s, std::optional<int> start = {},
                    bool ignoreCase = false);

struct ReplaceOptions {
    Text replacement{};          // default: empty
    std::optional<int> start{};  // default 1
    std::optional<int> count{};  // default: all
    bool caseSensitive = true;
};
Text ReplaceSubtext(std::string_view t, std::string_view s, const ReplaceOptions& options = {});

std::vector<Text> SplitText(std::string_view t, std::string_view d);

// The text between the first leftMarker at or after the start position and the first rightMarker
// behind it; empty when either is missing. "#引号" in a marker stands for a double quote.
struct TextBetweenOptions {
    std::optional<int> startPosition{};  // default: from the start
    bool ignoreCase = false;
};
Text TextBetween(std::string_view text, std::string_view leftMarker, std::string_view rightMarker,
                 const TextBetweenOptions& options = {});

// The pieces of a separated text, each once, at its first occurrence, joined by the separator.
Text JoinDistinct(std::string_view text, std::string_view separator);

Text TrimBoth(std::string_view t);      // ASCII spaces and full-width spaces (A1 A1)
Text RemoveSpaces(std::string_view t);  // likewise, everywhere
Text ToLower(std::string_view t);       // ASCII A-Z only
// Byte-wise folding of the ASCII letters, for protocol names, host names and labels, which libcurl
// and servers compare byte by byte: every byte A-Z is folded, also the second byte of what would
// be a double-byte character. The comparisons fold t; their second argument is already lower case
// and ASCII, so a double-byte unit never matches it.
Text LowerAsciiBytes(std::string_view t);
bool StartsWithIgnoringCase(std::string_view t, std::string_view lowerPrefix);
bool EqualsIgnoringCase(std::string_view t, std::string_view lowerCase);
// t without the spaces and tabs at its ends, as header fields are read (a view into t).
std::string_view TrimSpacesAndTabs(std::string_view t);
std::int32_t ToInt(std::string_view t);

Text ToText(std::int64_t value);
Text ToText(const Bytes& b);  // the bytes up to the first zero byte, or all
Bytes ToBytes(std::string_view t);
Text CharFromCode(int c);
Text BlankText(int n);
Bytes BlankBytes(int n);
Bytes BytesLeft(const Bytes& b, int n);

}  // namespace qm
