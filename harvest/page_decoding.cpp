#include "harvest/page_decoding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "harvest/page_decoders.h"
#include "text/codepage.h"
#include "text/page_release.h"
#include "text/text.h"

namespace qm {

namespace {

constexpr std::string_view kCharsetKey = "charset=";
constexpr std::string_view kMetaTag = "<meta";
// Pages declare their charset in the head; looking at the first 4 KiB is what browsers do too.
constexpr std::size_t kMetaSniffBytes = 4096;

// The value behind "charset=" at or after from in lowered text, up to a quote, ';', '>' or space.
std::string CharsetValueAfter(std::string_view lowered, std::size_t from, std::size_t end) {
    const std::size_t key = lowered.find(kCharsetKey, from);
    if (key == std::string_view::npos || key >= end) return {};
    std::size_t begin = key + kCharsetKey.size();
    while (begin < end &&
           (lowered[begin] == '"' || lowered[begin] == '\'' || lowered[begin] == ' '))
        ++begin;
    std::size_t stop = begin;
    while (stop < end && !std::strchr("\"'; >\r\n\t/", lowered[stop])) ++stop;
    return std::string(lowered.substr(begin, stop - begin));
}

// The charset of the last "Content-Type:" in the block (redirect hops never reach here, but be
// safe), in any letter case and wherever it stands in its line. One pass back from the block's
// end finds it, and only its own line is read further, so a block of many such lines costs no
// more than one.
std::string CharsetFromHeaders(std::string_view headers) {
    constexpr std::string_view kKey = "content-type:";
    if (headers.size() < kKey.size()) return {};
    for (std::size_t at = headers.size() - kKey.size() + 1; at-- > 0;) {
        if (!EqualsIgnoringCase(headers.substr(at, kKey.size()), kKey)) continue;
        const std::size_t lineEnd = std::min(headers.find('\n', at), headers.size());
        const std::string line = LowerAsciiBytes(headers.substr(at, lineEnd - at));
        return CharsetValueAfter(line, 0, line.size());
    }
    return {};
}

std::string CharsetFromMeta(std::string_view body) {
    const std::string lowered = LowerAsciiBytes(body.substr(0, kMetaSniffBytes));
    for (std::size_t at = lowered.find(kMetaTag); at != std::string::npos;
         at = lowered.find(kMetaTag, at + kMetaTag.size())) {
        const std::size_t tagEnd = std::min(lowered.find('>', at), lowered.size());
        std::string value = CharsetValueAfter(lowered, at, tagEnd);
        if (!value.empty()) return value;
    }
    return {};
}

enum class Encoding { Utf8, Cp936, Utf16Le, Utf16Be, Utf32Le, Utf32Be, Charset };

struct Plan {
    Encoding encoding;
    std::size_t skip = 0;                       // the byte-order mark's length
    std::unique_ptr<CharsetDecoder> charset{};  // for Encoding::Charset
};

// The UTF-32 marks come first: FF FE 00 00 also begins with the UTF-16LE mark.
std::optional<Plan> PlanFromByteOrderMark(std::string_view bytes) {
    using namespace std::string_view_literals;
    if (bytes.starts_with("\xFF\xFE\0\0"sv)) return Plan{Encoding::Utf32Le, 4};
    if (bytes.starts_with("\0\0\xFE\xFF"sv)) return Plan{Encoding::Utf32Be, 4};
    if (bytes.starts_with("\xEF\xBB\xBF"sv)) return Plan{Encoding::Utf8, 3};
    if (bytes.starts_with("\xFF\xFE"sv)) return Plan{Encoding::Utf16Le, 2};
    if (bytes.starts_with("\xFE\xFF"sv)) return Plan{Encoding::Utf16Be, 2};
    return std::nullopt;
}

// A declared label, or nothing when it names no encoding we can read. A page that could
// declare UTF-16 or UTF-32 in a <meta> tag readable as ASCII is not in that encoding, so there
// those labels are ignored (as browsers do). Any other label goes to the system's converter,
// whose decoder is opened here once and kept for the decoding; a label it cannot open (one it
// does not know, or no converter to be had) counts as no label, so the bytes decide.
std::optional<Plan> PlanFromLabel(const std::string& label, bool fromMeta) {
    static constexpr std::array<std::string_view, 11> kCp936 = {
        "gbk",   "gb2312", "gb_2312-80", "cp936",    "x-gbk", "windows-936",
        "ms936", "euc-cn", "csgb2312",   "us-ascii", "ascii"};
    struct Wide {
        std::string_view label;
        Encoding encoding;
    };
    static constexpr std::array<Wide, 6> kWide = {{{"utf-16", Encoding::Utf16Le},
                                                   {"utf-16le", Encoding::Utf16Le},
                                                   {"utf-16be", Encoding::Utf16Be},
                                                   {"utf-32", Encoding::Utf32Le},
                                                   {"utf-32le", Encoding::Utf32Le},
                                                   {"utf-32be", Encoding::Utf32Be}}};
    if (label.empty()) return std::nullopt;
    if (label == "utf-8" || label == "utf8") return Plan{Encoding::Utf8};
    if (std::find(kCp936.begin(), kCp936.end(), label) != kCp936.end())
        return Plan{Encoding::Cp936};
    for (const Wide& wide : kWide) {
        if (wide.label == label)
            return fromMeta ? std::nullopt : std::optional(Plan{wide.encoding});
    }
    auto decoder = OpenCharsetDecoder(label);
    if (decoder == nullptr) return std::nullopt;
    return Plan{Encoding::Charset, 0, std::move(decoder)};
}

// Chinese sites often serve code page 936 pages labelled UTF-8, so a page labelled UTF-8 is
// judged by its bytes as an unlabelled one is (ReadsAsUtf8). The whole body is counted before
// any of it is decoded (it is already in memory, and the count only reads it).
Plan ChoosePlan(std::string_view body, std::string_view responseHeaders) {
    if (auto plan = PlanFromByteOrderMark(body)) return std::move(*plan);
    const std::string fromHeaders = CharsetFromHeaders(responseHeaders);
    auto plan = fromHeaders.empty() ? PlanFromLabel(CharsetFromMeta(body), true)
                                    : PlanFromLabel(fromHeaders, false);
    if (plan && plan->encoding != Encoding::Utf8) return std::move(*plan);
    return Plan{ReadsAsUtf8(body) ? Encoding::Utf8 : Encoding::Cp936};
}

}  // namespace

bool ReadsAsUtf8(std::string_view body) {
    const Utf8Census census = CountUtf8Sequences(body);
    return census.valid > census.invalid || census.invalid == 0;
}

std::string DeclaredCharset(std::string_view responseHeaders, std::string_view body) {
    std::string label = CharsetFromHeaders(responseHeaders);
    return label.empty() ? CharsetFromMeta(body) : label;
}

namespace {

constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

// Gives the whole memory pages of body below upTo back to the system: those bytes are decoded
// and never read again, and the page's units grow meanwhile, so a large page does not hold its
// bytes and its units at once. The vector itself is freed when decoding ends.
void ReleaseDecodedPages(Bytes& body, std::size_t upTo, std::uintptr_t& releasedTo) {
    static const auto kPage = static_cast<std::uintptr_t>(MemoryPageBytes());
    const auto base = reinterpret_cast<std::uintptr_t>(body.data());
    const std::uintptr_t begin = std::max(releasedTo, (base + kPage - 1) & ~(kPage - 1));
    const std::uintptr_t end = (base + upTo) & ~(kPage - 1);
    if (end <= begin) return;
    ReleasePages(reinterpret_cast<void*>(begin), end - begin);
    releasedTo = end;
}

// Runs decodePiece(bytes, last, units) over body from `from` in pieces of about a megabyte.
template <typename DecodePiece>
void DecodeInPieces(Bytes& body, std::size_t from, std::u16string& units, DecodePiece decodePiece) {
    const std::string_view bytes(reinterpret_cast<const char*>(body.data()), body.size());
    std::uintptr_t releasedTo = 0;
    std::size_t at = from;
    std::size_t length = kPieceBytes;
    while (at < bytes.size()) {
        const bool last = bytes.size() - at <= length;
        const std::size_t used = decodePiece(bytes.substr(at, length), last, units);
        if (used == 0 && last) break;  // cannot happen: a last piece is used whole
        if (used == 0) {
            length *= 2;  // no place to stop in this piece: take a longer one
            continue;
        }
        at += used;
        length = kPieceBytes;
        ReleaseDecodedPages(body, at, releasedTo);
    }
}

// An upper bound of the units a page gives, reserved at once so the units are never copied to
// a larger buffer. Pages are reserved but not touched, so an overestimate costs no memory.
std::size_t UnitsBound(Encoding encoding, std::size_t bytes) {
    switch (encoding) {
        case Encoding::Utf16Le:
        case Encoding::Utf16Be:
        case Encoding::Utf32Le:
        case Encoding::Utf32Be:
            return bytes / 2 + 1;
        default:
            return bytes;  // one unit per byte at most (the system's converters: for every
                           // encoding we know of)
    }
}

void DecodeBody(Bytes& body, Plan& plan, std::u16string& units) {
    using namespace std::placeholders;
    switch (plan.encoding) {
        case Encoding::Utf8:
            return DecodeInPieces(body, plan.skip, units, DecodeUtf8Piece);
        case Encoding::Cp936:
            return DecodeInPieces(body, plan.skip, units, DecodeCp936Piece);
        case Encoding::Utf16Le:
        case Encoding::Utf16Be:
            return DecodeInPieces(
                body, plan.skip, units,
                std::bind(DecodeUtf16Piece, _1, _2, plan.encoding == Encoding::Utf16Be, _3));
        case Encoding::Utf32Le:
        case Encoding::Utf32Be:
            return DecodeInPieces(
                body, plan.skip, units,
                std::bind(DecodeUtf32Piece, _1, _2, plan.encoding == Encoding::Utf32Be, _3));
        case Encoding::Charset:
            return DecodeInPieces(
                body, plan.skip, units,
                [&decoder = *plan.charset](std::string_view bytes, bool last, std::u16string& out) {
                    return decoder.DecodePiece(bytes, last, out);
                });
    }
}

}  // namespace

std::u16string DecodePageUnits(Bytes&& body, std::string_view responseHeaders) {
    Plan plan = ChoosePlan(
        std::string_view(reinterpret_cast<const char*>(body.data()), body.size()), responseHeaders);
    std::u16string units;
    units.reserve(UnitsBound(plan.encoding, body.size()));
    DecodeBody(body, plan, units);
    Bytes().swap(body);
    // Only now: a zero byte is part of a UTF-16 or UTF-32 character, not a character of its own.
    std::replace(units.begin(), units.end(), u'\0', u' ');
    return units;
}

}  // namespace qm
