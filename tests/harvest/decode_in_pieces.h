// The caller's side of CharsetDecoder::DecodePiece (harvest/page_decoders.h), with pieces of a
// given size: a longer piece whenever the decoder uses none of one.
#pragma once

#include <string>
#include <string_view>

#include "harvest/page_decoders.h"

namespace qm::test {

inline std::u16string DecodeInPiecesOf(CharsetDecoder& decoder, std::string_view bytes,
                                       std::size_t size) {
    std::u16string out;
    std::size_t at = 0;
    std::size_t length = size;
    while (at < bytes.size()) {
        const bool last = bytes.size() - at <= length;
        const std::size_t used = decoder.DecodePiece(bytes.substr(at, length), last, out);
        if (used == 0 && last) break;
        if (used == 0) {
            length *= 2;
            continue;
        }
        at += used;
        length = size;
    }
    return out;
}

}  // namespace qm::test
