// The code page 936 tables: the decoding of every lead + trail pair is compiled in (generated
// from glibc's iconv by tools/gen_codepage_936.py, private-use codes included), and the
// encoding table is its inverse, built from it once.
#include "text/codepage_tables.h"

#include <algorithm>

namespace qm {
namespace {

// Doubles as the "no code" mark in encoding_, so an unfilled entry already encodes as the byte
// 0x3F.
constexpr char16_t kUnmapped = u'?';

struct Composition {
    char16_t base;
    char16_t mark;
    char16_t composed;
};

// Must be sorted by base, then mark: Compose searches it by halving.
constexpr Composition kCompositions[] = {
#include "text/composition_table.inc"
};

// One row of 192 trails (from 0x40) per lead from 0x80, the layout Pair indexes: 0x81 0x40 is
// entry 192.
constexpr char16_t kPairs[] = {
#include "text/codepage_936_table.inc"
};

}  // namespace

Cp936Tables::Cp936Tables() {
    static_assert(std::size(kPairs) == std::tuple_size_v<decltype(pairs_)>);
    std::copy(std::begin(kPairs), std::end(kPairs), pairs_.begin());
    // Reads pairs_ through Pair, so the copy has to come first.
    AddEncodings();
    AddCompositionMarks();
}

void Cp936Tables::AddEncodings() {
    encoding_.fill(kUnmapped);
    for (unsigned unit = 0; unit < 0x80; ++unit) encoding_[unit] = static_cast<std::uint16_t>(unit);
    // Set before the pairs are walked, so a pair that also decodes to U+20AC cannot replace it.
    encoding_[0x20AC] = 0x80;  // the euro sign's single byte
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            const char16_t unit =
                Pair(static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail));
            // When several pairs decode to one unit, the lowest pair wins, as later ones find the
            // entry filled.
            if (unit != 0 && unit != kUnmapped && encoding_[unit] == kUnmapped) {
                // Lead 0x81 and trail 0x40 give 0x8140; a value above 0xFF tells EncodeOne to
                // write two bytes.
                encoding_[unit] = static_cast<std::uint16_t>(lead << 8 | trail);
            }
        }
    }
}

void Cp936Tables::AddCompositionMarks() {
    for (const Composition& entry : kCompositions) {
        marks_.set(entry.mark);
        firstMark_ = std::min(firstMark_, entry.mark);
        lastMark_ = std::max(lastMark_, entry.mark);
    }
}

char16_t Cp936Tables::Compose(char16_t base, char16_t mark) const {
    const auto less = [](const Composition& a, const Composition& b) {
        return a.base != b.base ? a.base < b.base : a.mark < b.mark;
    };
    const Composition key{base, mark, 0};
    const auto* found =
        std::lower_bound(std::begin(kCompositions), std::end(kCompositions), key, less);
    if (found == std::end(kCompositions) || found->base != base || found->mark != mark) return 0;
    // A composition the code page lacks counts as none, so EncodeOne keeps the base and encodes
    // the mark separately.
    return encoding_[found->composed] != kUnmapped ? found->composed : 0;
}

const Cp936Tables& Cp936() {
    static const Cp936Tables tables;
    return tables;
}

}  // namespace qm
