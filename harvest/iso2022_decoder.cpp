#include "harvest/iso2022_decoder.h"

#include <array>

namespace qm {

namespace {

using Set = Iso2022Decoder::Set;

constexpr char kEsc = '\x1B';
constexpr char kShiftOut = '\x0E';
constexpr char kShiftIn = '\x0F';
constexpr char16_t kReplacement = u'\uFFFD';

// An escape sequence after its ESC (intermediate bytes, then the final byte), the graphic set
// (G0..G3) it designates and the set it puts there.
struct Designation {
    std::string_view sequence;
    int graphicSet;
    Set set;
};

constexpr std::array<Designation, 21> kDesignations = {{
    {"(B", 0, Set::Ascii},
    {"(J", 0, Set::JisRoman},
    {"(I", 0, Set::JisKatakana},
    {"$@", 0, Set::Jis0208},
    {"$B", 0, Set::Jis0208},
    {"$(@", 0, Set::Jis0208},
    {"$(B", 0, Set::Jis0208},
    {"$(D", 0, Set::Jis0212},
    {"$A", 0, Set::Gb2312},
    {"$(A", 0, Set::Gb2312},
    {"$(C", 0, Set::Ksc5601},
    {".A", 2, Set::Latin1High},
    {".F", 2, Set::Unsupported},
    {"$)C", 1, Set::Ksc5601},
    {"$)A", 1, Set::Gb2312},
    {"$)G", 1, Set::Unsupported},
    {"$*H", 2, Set::Unsupported},
    // ISO-IR-165 extends GB 2312, JIS X 0213's first plane JIS X 0208: what they share decodes.
    {"$)E", 1, Set::Gb2312},
    {"$(O", 0, Set::Jis0208},
    {"$(Q", 0, Set::Jis0208},
    {"$(P", 0, Set::Unsupported},
}};

bool IsDoubleByte(Set set) {
    return set == Set::Jis0208 || set == Set::Jis0212 || set == Set::Ksc5601 ||
           set == Set::Gb2312 || set == Set::Unsupported;
}

char16_t SingleByte(Set set, unsigned char byte) {
    switch (set) {
        case Set::Ascii:
            return byte;
        case Set::JisRoman:
            return byte == 0x5C ? u'\u00A5' : byte == 0x7E ? u'\u203E' : byte;
        case Set::JisKatakana:
            return byte <= 0x5F ? static_cast<char16_t>(0xFF61 + byte - 0x21) : kReplacement;
        case Set::Latin1High:
            return static_cast<char16_t>(0x80 + byte);
        default:
            return kReplacement;
    }
}

}  // namespace

std::size_t Iso2022Decoder::Escape(std::string_view bytes, std::size_t at, std::u16string& out) {
    std::size_t end = at + 1;
    while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x2F) ++end;
    if (end >= bytes.size()) return 0;
    const std::string_view sequence = bytes.substr(at + 1, end - at);
    const std::size_t length = end + 1 - at;
    if (sequence == "&@") return length;  // announces the 1990 JIS X 0208 before ESC $ B
    if (sequence == "N" || sequence == "O") {
        singleShift_ = sequence == "N" ? g2_ : g3_;
        if (singleShift_ == Set::None) singleShift_ = Set::Unsupported;
        return length;
    }
    for (const Designation& d : kDesignations) {
        if (d.sequence != sequence) continue;
        Set* const sets[] = {&g0_, &g1_, &g2_, &g3_};
        *sets[d.graphicSet] = d.set;
        return length;
    }
    if (sequence.size() == 3 && sequence.starts_with("$+")) {  // CNS 11643 planes 3 to 7
        g3_ = Set::Unsupported;
        return length;
    }
    Flush(out);
    out.push_back(kReplacement);
    return 1;
}

bool Iso2022Decoder::Character(Set set, std::string_view bytes, std::size_t& at, bool last,
                               std::u16string& out) {
    const auto first = static_cast<unsigned char>(bytes[at]);
    if (!IsDoubleByte(set)) {
        Flush(out);
        out.push_back(SingleByte(set, first));
        ++at;
        return true;
    }
    if (at + 1 == bytes.size() && !last) return false;
    const auto second = at + 1 < bytes.size() ? static_cast<unsigned char>(bytes[at + 1]) : 0;
    if (second < 0x21 || second > 0x7E) {
        Flush(out);
        out.push_back(kReplacement);
        ++at;
        return true;
    }
    AddPair(set, first, second, out);
    at += 2;
    return true;
}

void Iso2022Decoder::AddPair(Set set, unsigned char first, unsigned char second,
                             std::u16string& out) {
    if (set != pendingSet_) Flush(out);
    pendingSet_ = set;
    if (set == Set::Jis0212) pending_ += '\x8F';  // EUC-JP's third code set
    pending_ += static_cast<char>(first | 0x80);
    pending_ += static_cast<char>(second | 0x80);
}

void Iso2022Decoder::Flush(std::u16string& out) {
    if (pending_.empty()) return;
    CharsetDecoder* decoder = nullptr;
    if (pendingSet_ == Set::Jis0208 || pendingSet_ == Set::Jis0212) decoder = euc_.japanese.get();
    if (pendingSet_ == Set::Ksc5601) decoder = euc_.korean.get();
    if (pendingSet_ == Set::Gb2312) decoder = euc_.chinese.get();
    if (decoder != nullptr) {
        decoder->DecodePiece(pending_, true, out);
    } else {
        const std::size_t pairs = pending_.size() / (pendingSet_ == Set::Jis0212 ? 3 : 2);
        out.append(2 * pairs, kReplacement);
    }
    pending_.clear();
}

std::size_t Iso2022Decoder::DecodePiece(std::string_view bytes, bool last, std::u16string& out) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const char byte = bytes[at];
        const auto value = static_cast<unsigned char>(byte);
        if (byte == kEsc) {
            const std::size_t length = Escape(bytes, at, out);
            if (length == 0 && !last) break;  // the next piece holds the whole sequence
            if (length == 0) {
                Flush(out);
                out.push_back(kReplacement);
            }
            at += length == 0 ? 1 : length;
        } else if (byte == kShiftOut || byte == kShiftIn) {
            shifted_ = byte == kShiftOut && g1_ != Set::None;
            if (byte == kShiftOut && g1_ == Set::None) {
                Flush(out);
                out.push_back(kReplacement);
            }
            ++at;
        } else if (value < 0x21 || value >= 0x7F) {
            if ((byte == '\n' || byte == '\r') && g1_ != Set::None) shifted_ = false;
            Flush(out);
            out.push_back(value >= 0x80 ? kReplacement : static_cast<char16_t>(value));
            ++at;
        } else {
            const Set set = singleShift_ != Set::None ? singleShift_ : shifted_ ? g1_ : g0_;
            if (!Character(set, bytes, at, last, out)) break;
            singleShift_ = Set::None;
        }
    }
    Flush(out);
    return at;
}

}  // namespace qm
