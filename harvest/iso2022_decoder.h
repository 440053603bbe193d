// ISO-2022-JP (with the further sets of ISO-2022-JP-2 and -3 and the half-width katakana of
// Windows' variants), ISO-2022-KR and ISO-2022-CN, decoded by a state machine of our own:
// escape sequences and shifts choose the set of each character, and the characters of the
// double-byte sets are handed as EUC bytes to a decoder of the matching EUC encoding (JIS X 0208
// and 0212 to EUC-JP, KS X 1001 to EUC-KR, GB 2312 to EUC-CN). The state lives in the decoder,
// so a page decoded piece by piece comes out as it would whole. Used where the system's own
// converter has no ISO-2022 (wine) or would forget the state between calls (Windows).
//
// What does not decode becomes U+FFFD, one per byte: an unknown escape's ESC (what follows it
// is read in the set in force), a byte of 0x80 or above, half a pair at the page's end, and the
// characters of a set no EUC decoder stands for (CNS 11643, the Greek of ISO-2022-JP-2). Line
// ends pass as they are; in ISO-2022-KR and -CN a line end also ends the shift (SO), as those
// encodings start every line in ASCII.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "harvest/page_decoders.h"

namespace qm {

// The decoders the double-byte sets' characters go to as EUC bytes; any may be null, whose
// characters then become U+FFFD. Each is given whole pairs only, as a page's last piece.
struct EucDecoders {
    std::unique_ptr<CharsetDecoder> japanese;  // EUC-JP
    std::unique_ptr<CharsetDecoder> korean;    // EUC-KR
    std::unique_ptr<CharsetDecoder> chinese;   // EUC-CN
};

class Iso2022Decoder final : public CharsetDecoder {
  public:
    explicit Iso2022Decoder(EucDecoders euc) : euc_(std::move(euc)) {}
    std::size_t DecodePiece(std::string_view bytes, bool last, std::u16string& out) override;

    // The sets a designation can choose.
    enum class Set {
        None,
        Ascii,
        JisRoman,     // JIS X 0201 Roman: ASCII but for ¥ and ‾
        JisKatakana,  // JIS X 0201 half-width katakana
        Jis0208,
        Jis0212,
        Ksc5601,
        Gb2312,
        Latin1High,   // the upper half of ISO 8859-1, through single shift 2 (ISO-2022-JP-2)
        Unsupported,  // a set no decoder here stands for
    };

  private:
    // Reads the escape sequence at bytes[at]: its length, or 0 when the piece ends inside it.
    std::size_t Escape(std::string_view bytes, std::size_t at, std::u16string& out);
    // Decodes the character at bytes[at] in set and moves past it; false, having read nothing,
    // when the piece ends inside it.
    bool Character(Set set, std::string_view bytes, std::size_t& at, bool last,
                   std::u16string& out);
    void AddPair(Set set, unsigned char first, unsigned char second, std::u16string& out);
    void Flush(std::u16string& out);

    EucDecoders euc_;
    Set g0_ = Set::Ascii;
    Set g1_ = Set::None;
    Set g2_ = Set::None;
    Set g3_ = Set::None;
    bool shifted_ = false;         // SO in force: characters from G1
    Set singleShift_ = Set::None;  // after ESC N or ESC O: the set of the next character
    Set pendingSet_ = Set::None;
    std::string pending_;  // EUC bytes of consecutive pairs of pendingSet_, not yet decoded
};

}  // namespace qm
