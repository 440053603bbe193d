// OpenCharsetDecoder where there is no iconv (Windows): the labels iconv knows, each decoded as
// charset_labels.h says.
#include <array>

#include "harvest/charset_labels.h"
#include "harvest/code_page_decoder.h"
#include "harvest/iso2022_decoder.h"
#include "harvest/page_decoders.h"

namespace qm {

namespace {

// A single-byte charset: every byte is a character, or U+FFFD.
class ByteTableDecoder final : public CharsetDecoder {
  public:
    explicit ByteTableDecoder(const std::array<char16_t, 256>& table) : table_(table) {}
    std::size_t DecodePiece(std::string_view bytes, bool, std::u16string& out) override {
        for (const char byte : bytes) out.push_back(table_[static_cast<unsigned char>(byte)]);
        return bytes.size();
    }

  private:
    std::array<char16_t, 256> table_;
};

// UTF-8, UTF-16 or UTF-32 by a label that names one in a byte order (UCS-2, UCS-4, ...).
class UnicodeDecoder final : public CharsetDecoder {
  public:
    explicit UnicodeDecoder(CharsetKind kind) : kind_(kind) {}
    std::size_t DecodePiece(std::string_view bytes, bool last, std::u16string& out) override {
        switch (kind_) {
            case CharsetKind::Utf16Le:
            case CharsetKind::Utf16Be:
                return DecodeUtf16Piece(bytes, last, kind_ == CharsetKind::Utf16Be, out);
            case CharsetKind::Utf32Le:
            case CharsetKind::Utf32Be:
                return DecodeUtf32Piece(bytes, last, kind_ == CharsetKind::Utf32Be, out);
            default:
                return DecodeUtf8Piece(bytes, last, out);
        }
    }

  private:
    CharsetKind kind_;
};

// Code page 936 on our own table, which is the system's but for byte 0xFF alone.
class Cp936Decoder final : public CharsetDecoder {
  public:
    std::size_t DecodePiece(std::string_view bytes, bool last, std::u16string& out) override {
        return DecodeCp936Piece(bytes, last, out);
    }
};

constexpr unsigned kEucJp = 20932;
constexpr unsigned kEucKr = 949;  // Unified Hangul, which holds EUC-KR
constexpr unsigned kGb18030 = 54936;

// GB18030 where the system lacks it (wine): as GBK, whose two-byte characters it shares; its
// four-byte sequences then do not decode.
std::unique_ptr<CharsetDecoder> OpenCodePage(unsigned codePage) {
    std::unique_ptr<CharsetDecoder> decoder = OpenCodePageDecoder(codePage);
    if (decoder == nullptr && codePage == kGb18030) decoder = std::make_unique<Cp936Decoder>();
    return decoder;
}

}  // namespace

std::unique_ptr<CharsetDecoder> OpenCharsetDecoder(const std::string& label) {
    const CharsetEntry* const entry = FindCharset(label);
    if (entry == nullptr) return nullptr;
    switch (entry->kind) {
        case CharsetKind::CodePage:
            return OpenCodePage(entry->number);
        case CharsetKind::Iso2022:
            return std::make_unique<Iso2022Decoder>(EucDecoders{OpenCodePageDecoder(kEucJp),
                                                                OpenCodePageDecoder(kEucKr),
                                                                std::make_unique<Cp936Decoder>()});
        case CharsetKind::Table:
            return std::make_unique<ByteTableDecoder>(ByteTable(entry->number));
        default:
            return std::make_unique<UnicodeDecoder>(entry->kind);
    }
}

}  // namespace qm
