// UTF-8 decoding and strict validation: no overlong forms, no surrogates, nothing above
// U+10FFFF. An ill-formed sequence becomes one U+FFFD for each maximal prefix of a
// well-formed sequence (or for one stray byte), as the Unicode standard recommends.
#include <cstdint>

#include "text/codepage.h"
#include "text/codepage_decode.h"

namespace qm {
namespace {

struct Utf8Sequence {
    std::size_t length;  // bytes taken: the sequence, or its ill-formed prefix (at least 1)
    char32_t codePoint;
    bool valid;
};

// Reads the sequence that begins with the non-ASCII byte at p.
Utf8Sequence ReadSequence(const std::uint8_t* p, const std::uint8_t* end) {
    const std::uint8_t first = *p;
    std::size_t continuations;
    std::uint8_t low = 0x80;  // the range of the second byte, narrowed for some first bytes
    std::uint8_t high = 0xBF;
    char32_t codePoint;
    if (first >= 0xC2 && first <= 0xDF) {
        continuations = 1;
        codePoint = first & 0x1Fu;
    } else if (first >= 0xE0 && first <= 0xEF) {
        continuations = 2;
        codePoint = first & 0x0Fu;
        if (first == 0xE0) low = 0xA0;   // no overlong forms
        if (first == 0xED) high = 0x9F;  // no surrogates
    } else if (first >= 0xF0 && first <= 0xF4) {
        continuations = 3;
        codePoint = first & 0x07u;
        if (first == 0xF0) low = 0x90;   // no overlong forms
        if (first == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return {1, 0, false};
    }
    std::size_t length = 1;
    for (; continuations > 0; --continuations, ++length) {
        if (p + length == end || p[length] < low || p[length] > high) return {length, 0, false};
        codePoint = codePoint << 6 | (p[length] & 0x3Fu);
        low = 0x80;
        high = 0xBF;
    }
    return {length, codePoint, true};
}

bool IsContinuation(std::uint8_t byte) { return (byte & 0xC0u) == 0x80u; }

// A lead of a three-byte sequence other than E0 (overlong forms) and ED (surrogates).
bool IsPlainThreeByteLead(std::uint8_t byte) {
    return byte >= 0xE1 && byte <= 0xEF && byte != 0xED;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
    return DecodeToUtf16(utf8, [](const std::uint8_t*& p, const std::uint8_t* end, char16_t*& out) {
        // Most non-ASCII text on a page is Chinese: three bytes whose first byte leaves the
        // second the whole continuation range. Those go straight through.
        if (end - p >= 3 && IsPlainThreeByteLead(p[0]) && IsContinuation(p[1]) &&
            IsContinuation(p[2])) {
            *out++ =
                static_cast<char16_t>((p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu));
            p += 3;
            return;
        }
        const Utf8Sequence sequence = ReadSequence(p, end);
        p += sequence.length;
        if (!sequence.valid) {
            *out++ = u'\uFFFD';
        } else if (sequence.codePoint < 0x10000) {
            *out++ = static_cast<char16_t>(sequence.codePoint);
        } else {
            const char32_t offset = sequence.codePoint - 0x10000;
            *out++ = static_cast<char16_t>(0xD800 + (offset >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
        }
    });
}

namespace {

// Calls visit(valid, cutByEnd) for each non-ASCII sequence of bytes, an ill-formed one once for
// each maximal prefix of a well-formed sequence (or one stray byte), as decoding replaces them,
// until visit returns false. cutByEnd: an ill-formed sequence that a lead byte began and that
// only the end of the bytes keeps from being whole.
template <typename Visit>
void VisitSequences(std::string_view bytes, Visit visit) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        p += AsciiPrefixLength(p, end);
        while (p < end && *p >= 0x80) {
            // The common Chinese character first, as in decoding.
            if (end - p >= 3 && IsPlainThreeByteLead(p[0]) && IsContinuation(p[1]) &&
                IsContinuation(p[2])) {
                p += 3;
                if (!visit(true, false)) return;
                continue;
            }
            const Utf8Sequence sequence = ReadSequence(p, end);
            // Running out of bytes is the only way a sequence that begins with a lead byte
            // reaches the end without being whole.
            const bool cutByEnd =
                !sequence.valid && *p >= 0xC2 && *p <= 0xF4 && p + sequence.length == end;
            p += sequence.length;
            if (!visit(sequence.valid, cutByEnd)) return;
        }
    }
}

// Whether bytes are well-formed UTF-8; with cutEndAllowed, also when the only fault is a last
// sequence that the end cuts short.
bool CheckUtf8(std::string_view bytes, bool cutEndAllowed) {
    bool wellFormed = true;
    VisitSequences(bytes, [&](bool valid, bool cutByEnd) {
        if (!valid) wellFormed = cutEndAllowed && cutByEnd;
        return valid;
    });
    return wellFormed;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) { return CheckUtf8(bytes, false); }

bool IsUtf8Prefix(std::string_view bytes) { return CheckUtf8(bytes, true); }

Utf8Census CountUtf8Sequences(std::string_view bytes) {
    Utf8Census census;
    VisitSequences(bytes, [&census](bool valid, bool cutByEnd) {
        if (valid) {
            ++census.valid;
        } else if (!cutByEnd) {
            ++census.invalid;
        }
        return true;
    });
    return census;
}

}  // namespace qm
