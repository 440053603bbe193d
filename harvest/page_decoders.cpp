#include "harvest/page_decoders.h"

#include <cstdint>

#include "text/codepage.h"

namespace qm {

namespace {

bool IsContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Where a piece of UTF-8 may end so that no sequence spans the cut: after three continuation
// bytes in a row (no sequence has more), else before the lead byte of the trailing sequence,
// else at the end. Zero only for a piece of fewer than three continuation bytes.
std::size_t Utf8Cut(std::string_view bytes) {
    std::size_t trailing = 0;
    while (trailing < 3 && trailing < bytes.size() &&
           IsContinuation(bytes[bytes.size() - 1 - trailing]))
        ++trailing;
    if (trailing == 3) return bytes.size();
    if (trailing == bytes.size()) return 0;
    const std::size_t start = bytes.size() - 1 - trailing;
    return static_cast<unsigned char>(bytes[start]) >= 0xC0 ? start : bytes.size();
}

// Appends a code point as one unit, or as a surrogate pair above U+FFFF.
void AppendCodePoint(char32_t codePoint, std::u16string& out) {
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        out.push_back(u'\uFFFD');
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
    } else {
        const char32_t offset = codePoint - 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
    }
}

// Decodes whole units of `width` bytes with unitValue, and at the end of the page one U+FFFD
// for a few bytes too few to make a unit.
template <std::size_t width, typename UnitValue>
std::size_t DecodeFixedWidth(std::string_view bytes, bool last, std::u16string& out,
                             UnitValue unitValue) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t whole = bytes.size() / width * width;
    for (std::size_t at = 0; at < whole; at += width) unitValue(p + at, out);
    if (!last || whole == bytes.size()) return whole;
    out.push_back(u'\uFFFD');
    return bytes.size();
}

}  // namespace

std::size_t DecodeUtf8Piece(std::string_view bytes, bool last, std::u16string& out) {
    const std::size_t used = last ? bytes.size() : Utf8Cut(bytes);
    out.append(Utf8ToUtf16(bytes.substr(0, used)));
    return used;
}

// Only the piece's last byte can belong with the next piece: when the decoder, finding nothing
// after it, took it as a lead byte on its own ("?"). It is then left to the next piece.
std::size_t DecodeCp936Piece(std::string_view bytes, bool last, std::u16string& out) {
    const std::size_t before = out.size();
    out.append(ToUtf16(bytes));
    if (last || bytes.empty()) return bytes.size();
    const auto final = static_cast<unsigned char>(bytes.back());
    if (final < 0x81 || final > 0xFE || out.size() == before || out.back() != u'?')
        return bytes.size();
    out.pop_back();
    return bytes.size() - 1;
}

// A lone surrogate is passed on as it is: the search works on code units and takes it as one.
std::size_t DecodeUtf16Piece(std::string_view bytes, bool last, bool bigEndian,
                             std::u16string& out) {
    return DecodeFixedWidth<2>(bytes, last, out, [bigEndian](const std::uint8_t* p, auto& units) {
        units.push_back(static_cast<char16_t>(bigEndian ? p[0] << 8 | p[1] : p[1] << 8 | p[0]));
    });
}

std::size_t DecodeUtf32Piece(std::string_view bytes, bool last, bool bigEndian,
                             std::u16string& out) {
    return DecodeFixedWidth<4>(bytes, last, out, [bigEndian](const std::uint8_t* p, auto& units) {
        const char32_t codePoint =
            bigEndian ? char32_t{p[0]} << 24 | char32_t{p[1]} << 16 | char32_t{p[2]} << 8 | p[3]
                      : char32_t{p[3]} << 24 | char32_t{p[2]} << 16 | char32_t{p[1]} << 8 | p[0];
        AppendCodePoint(codePoint, units);
    });
}

}  // namespace qm
