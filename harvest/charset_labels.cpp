// The charset labels and tables generated from glibc's iconv (charset_labels.inc).
#include "harvest/charset_labels.h"

#include <algorithm>

namespace qm {

namespace {

// A table as its base (an earlier table, or ASCII with every byte above 0x7F no character)
// with a few runs of bytes put over it.
struct ByteTableHead {
    std::int16_t base;
    std::uint16_t firstRun;
    std::uint16_t runCount;
};

struct ByteTableRun {
    std::uint8_t firstByte;
    std::uint16_t count;
    std::uint16_t firstUnit;  // in kTableUnits
};

#include "harvest/charset_labels.inc"

}  // namespace

std::span<const CharsetEntry> Charsets() { return kCharsets; }

std::span<const std::string_view> LeftOutCharsets() { return kLeftOut; }

const CharsetEntry* FindCharset(std::string_view label) {
    const auto* const found = std::lower_bound(
        std::begin(kCharsets), std::end(kCharsets), label,
        [](const CharsetEntry& entry, std::string_view wanted) { return entry.label < wanted; });
    return found != std::end(kCharsets) && found->label == label ? found : nullptr;
}

std::array<char16_t, 256> ByteTable(std::size_t index) {
    std::array<char16_t, 256> table;
    const ByteTableHead& head = kByteTables[index];
    if (head.base == kAsciiBase) {
        for (std::size_t byte = 0; byte < table.size(); ++byte)
            table[byte] = byte < 0x80 ? static_cast<char16_t>(byte) : u'\uFFFD';
    } else {
        table = ByteTable(static_cast<std::size_t>(head.base));
    }
    for (std::size_t r = head.firstRun; r < std::size_t{head.firstRun} + head.runCount; ++r) {
        const ByteTableRun& run = kTableRuns[r];
        std::copy_n(kTableUnits + run.firstUnit, run.count, table.begin() + run.firstByte);
    }
    return table;
}

}  // namespace qm
