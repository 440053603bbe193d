#include "harvest/code_page_cuts.h"

namespace qm {

namespace {

constexpr unsigned kUtf7 = 65000;
constexpr char kShiftOut = '\x0E';
constexpr char kShiftIn = '\x0F';

bool IsEbcdicShift(unsigned codePage) { return codePage >= 50930 && codePage <= 50939; }

unsigned char At(std::string_view bytes, std::size_t i) {
    return static_cast<unsigned char>(bytes[i]);
}

bool IsBase64(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') || byte == '+' || byte == '/';
}

// After the last byte for which ends(byte) holds.
template <typename Ends>
std::size_t AfterLast(std::string_view bytes, Ends ends) {
    for (std::size_t i = bytes.size(); i-- > 0;) {
        if (ends(At(bytes, i))) return i + 1;
    }
    return 0;
}

// The last place in single-byte mode, reading from the start in that mode (every cut is made in
// it): SO starts double-byte characters, SI ends them.
std::size_t EbcdicShiftCut(std::string_view bytes) {
    std::size_t cut = 0;
    bool doubleByte = false;
    for (std::size_t i = 0; i < bytes.size();) {
        if (bytes[i] == kShiftOut || bytes[i] == kShiftIn) {
            doubleByte = bytes[i] == kShiftOut;
            ++i;
        } else {
            i += doubleByte ? 2 : 1;
        }
        if (!doubleByte && i <= bytes.size()) cut = i;
    }
    return cut;
}

}  // namespace

std::size_t CodePageCut(unsigned codePage, std::string_view bytes) {
    if (codePage == kUtf7) return AfterLast(bytes, [](unsigned char b) { return !IsBase64(b); });
    if (IsEbcdicShift(codePage)) return EbcdicShiftCut(bytes);
    return AfterLast(bytes, [](unsigned char b) { return b < 0x30; });
}

}  // namespace qm
