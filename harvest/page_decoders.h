// The decoders behind DecodePageUnits, one per kind of page encoding. Each reads a piece of a page
// and appends its UTF-16 code units to `out`, and gives the number of bytes it used. Unless the
// piece is the page's last, a decoder may leave a few bytes at its end for the next call (a
// character that the next piece may complete); when it uses none, the caller hands it a longer
// piece. Given the last piece, it uses every byte: what does not decode becomes U+FFFD (code
// page 936: "?").
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace qm {

std::size_t DecodeUtf8Piece(std::string_view bytes, bool last, std::u16string& out);
std::size_t DecodeCp936Piece(std::string_view bytes, bool last, std::u16string& out);
std::size_t DecodeUtf16Piece(std::string_view bytes, bool last, bool bigEndian,
                             std::u16string& out);
std::size_t DecodeUtf32Piece(std::string_view bytes, bool last, bool bigEndian,
                             std::u16string& out);

// Any other encoding the system can decode, by the label a page declares: glibc's iconv
// (charset_decoder_iconv.cpp), or Windows' code pages and tables of our own for the labels iconv
// knows (charset_decoder_win32.cpp). A stateful encoding keeps its state from one piece to the
// next; an invalid sequence becomes U+FFFD.
class CharsetDecoder {
  public:
    virtual ~CharsetDecoder() = default;
    virtual std::size_t DecodePiece(std::string_view bytes, bool last, std::u16string& out) = 0;
};

// The decoder for one page in the encoding `label` names (lower case), made once before the
// page is decoded; null when the system knows no such encoding or has no converter to give.
std::unique_ptr<CharsetDecoder> OpenCharsetDecoder(const std::string& label);

}  // namespace qm
