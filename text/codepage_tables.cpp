// Builds the code page 936 tables by asking iconv about every lead + trail pair once.
//
// glibc's "CP936" rejects 2,149 of the pairs that the code page's published table maps: the
// user-defined areas and a few unassigned positions, which that table maps to private use
// (U+E000..U+E864). glibc's "GB18030" gives the same private-use answers for most of them; the
// rest it maps to characters added to GB18030 later, and those take the private-use codes left
// over, which are assigned in byte order.
#include "text/codepage_tables.h"

#include <iconv.h>

#include <algorithm>
#include <vector>

namespace qm {
namespace {

constexpr char16_t kUnmapped = u'?';
constexpr char16_t kPrivateUseFirst = 0xE000;
constexpr char16_t kPrivateUseLast = 0xE864;  // the last private-use code of the two-byte table

struct Composition {
    char16_t base;
    char16_t mark;
    char16_t composed;
};

constexpr Composition kCompositions[] = {
#include "text/composition_table.inc"
};

// One iconv conversion descriptor from a code page to UTF-16LE.
class Decoder {
  public:
    explicit Decoder(const char* codePage) : cd_(iconv_open("UTF-16LE", codePage)) {}
    ~Decoder() {
        if (cd_ != kInvalid) iconv_close(cd_);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // The one BMP code unit that lead + trail decode to, or 0 when iconv rejects the pair or
    // gives anything else.
    char16_t DecodePair(unsigned lead, unsigned trail) {
        if (cd_ == kInvalid) return 0;
        char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        unsigned char out[8];
        char* inPtr = in;
        char* outPtr = reinterpret_cast<char*>(out);
        std::size_t inLeft = sizeof in;
        std::size_t outLeft = sizeof out;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
            sizeof out - outLeft != 2) {
            return 0;
        }
        const auto unit = static_cast<char16_t>(out[0] | out[1] << 8);
        return unit >= 0xD800 && unit <= 0xDFFF ? 0 : unit;
    }

  private:
    static inline const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);
    iconv_t cd_;
};

bool IsValidTrail(unsigned trail) { return trail >= 0x40 && trail <= 0xFE && trail != 0x7F; }

}  // namespace

Cp936Tables::Cp936Tables() {
    AddIconvPairs();
    AddEncodings();
    AddCompositionMarks();
}

void Cp936Tables::AddIconvPairs() {
    Decoder cp936("CP936");
    Decoder gb18030("GB18030");
    std::vector<bool> privateUseTaken(kPrivateUseLast - kPrivateUseFirst + 1);
    std::vector<unsigned> leftOver;  // indexes of pairs with no answer yet, in byte order
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (!IsValidTrail(trail)) continue;
            const unsigned index = (lead - 0x80) * kTrailCount + (trail - 0x40);
            char16_t unit = cp936.DecodePair(lead, trail);
            if (unit == 0) {
                const char16_t alternative = gb18030.DecodePair(lead, trail);
                if (alternative >= kPrivateUseFirst && alternative <= kPrivateUseLast) {
                    unit = alternative;
                    privateUseTaken[alternative - kPrivateUseFirst] = true;
                }
            }
            if (unit == 0) leftOver.push_back(index);
            pairs_[index] = unit == 0 ? kUnmapped : unit;
        }
    }
    std::vector<char16_t> freeCodes;
    for (unsigned code = kPrivateUseFirst; code <= kPrivateUseLast; ++code) {
        if (!privateUseTaken[code - kPrivateUseFirst])
            freeCodes.push_back(static_cast<char16_t>(code));
    }
    // Only when the counts agree is the byte-order assignment the published one.
    if (freeCodes.size() == leftOver.size()) {
        for (std::size_t i = 0; i < leftOver.size(); ++i) pairs_[leftOver[i]] = freeCodes[i];
    }
}

void Cp936Tables::AddEncodings() {
    encoding_.fill(kUnmapped);
    for (unsigned unit = 0; unit < 0x80; ++unit) encoding_[unit] = static_cast<std::uint16_t>(unit);
    encoding_[0x20AC] = 0x80;  // the euro sign's single byte
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            const char16_t unit =
                Pair(static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail));
            if (unit != 0 && unit != kUnmapped && encoding_[unit] == kUnmapped) {
                encoding_[unit] = static_cast<std::uint16_t>(lead << 8 | trail);
            }
        }
    }
}

void Cp936Tables::AddCompositionMarks() {
    for (const Composition& entry : kCompositions) marks_.set(entry.mark);
}

char16_t Cp936Tables::Compose(char16_t base, char16_t mark) const {
    const auto less = [](const Composition& a, const Composition& b) {
        return a.base != b.base ? a.base < b.base : a.mark < b.mark;
    };
    const Composition key{base, mark, 0};
    const auto* found =
        std::lower_bound(std::begin(kCompositions), std::end(kCompositions), key, less);
    if (found == std::end(kCompositions) || found->base != base || found->mark != mark) return 0;
    return encoding_[found->composed] != kUnmapped ? found->composed : 0;
}

const Cp936Tables& Cp936() {
    static const Cp936Tables tables;
    return tables;
}

}  // namespace qm
