// The decoders behind DecodePageUnits, one per kind of page encoding. Each reads a piece of a page
// and appends its UTF-16 code units to `out`, and gives the number of bytes it used. Unless the
// piece is the page's last, a decoder may leave a few bytes at its end for the next call (a
// character that the next piece may complete); when it uses none, the caller hands it a longer
// piece. Given the last piece, it uses every byte: what does not decode becomes U+FFFD (code
// page 936: "?").
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace qm {

std::size_t DecodeUtf8Piece(std::string_view bytes, bool last, std::u16string& out);
std::size_t DecodeCp936Piece(std::string_view bytes, bool last, std::u16string& out);
std::size_t DecodeUtf16Piece(std::string_view bytes, bool last, bool bigEndian,
                             std::u16string& out);
std::size_t DecodeUtf32Piece(std::string_view bytes, bool last, bool bigEndian,
                             std::u16string& out);

// Any other encoding that iconv knows by the given label. A stateful encoding keeps its state
// from one piece to the next. The descriptor is opened once, when the decoder is made: decode
// only with a decoder that IsOpen (one whose label iconv does not know, or that found no
// descriptor to be had, is not).
class IconvDecoder {
  public:
    explicit IconvDecoder(const std::string& label);
    ~IconvDecoder();
    IconvDecoder(const IconvDecoder&) = delete;
    IconvDecoder& operator=(const IconvDecoder&) = delete;

    bool IsOpen() const;
    std::size_t DecodePiece(std::string_view bytes, bool last, std::u16string& out);

  private:
    iconv_t cd_;
};

}  // namespace qm
