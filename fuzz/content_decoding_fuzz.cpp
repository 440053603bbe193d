// Response bodies of any bytes under any Content-Encoding list. The input's first line is the
// list, the rest is the body, fed once whole and once in pieces whose sizes the fuzzer picks.
// Checks besides the sanitizers': both feedings give the same bytes and the same ending, the
// decoded bytes stop at the sink's limit (the decoders' memory at the limit a request with it
// gives them), and under a list the decoder does not undo the body passes as it is.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "net/content_decoding.h"
#include "net/http_settings.h"

namespace {

constexpr std::size_t kLimit = std::size_t{1} << 20;

struct Decoded {
    std::string bytes;
    qm::ContentDecoder::Status status;
    bool decodes;
};

// Decodes body under encodings, fed in pieces of the sizes that `sizes` gives in turn (whole
// when it is empty); the sink takes at most kLimit bytes.
Decoded Decode(std::string_view encodings, std::string_view body, std::string_view sizes) {
    qm::ContentDecoder decoder(std::vector<std::string_view>{encodings},
                               qm::DecoderMemoryLimit(kLimit));
    Decoded out{{}, qm::ContentDecoder::Status::Going, decoder.Decodes()};
    const qm::ContentDecoder::Sink sink = [&out](std::string_view bytes) {
        const std::size_t room = kLimit - out.bytes.size();
        out.bytes.append(bytes.substr(0, room));
        return bytes.size() <= room;
    };
    std::size_t next = 0;
    while (!body.empty() && out.status == qm::ContentDecoder::Status::Going) {
        std::size_t size = body.size();
        if (!sizes.empty()) size = 1 + static_cast<unsigned char>(sizes[next++ % sizes.size()]);
        const std::string_view piece = body.substr(0, size);
        body.remove_prefix(piece.size());
        out.status = decoder.Feed(piece, sink);
    }
    // At the body's end, or where the decoder says nothing more can come of it.
    if (out.status == qm::ContentDecoder::Status::Going ||
        out.status == qm::ContentDecoder::Status::Ended) {
        out.status = decoder.Finish();
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = input.find('\n');
    if (lineEnd == std::string_view::npos) return 0;
    const std::string_view encodings = input.substr(0, lineEnd);
    const std::string_view rest = input.substr(lineEnd + 1);
    // The last 8 bytes choose the piece sizes.
    const std::string_view sizes = rest.substr(rest.size() - std::min<std::size_t>(8, rest.size()));
    const std::string_view body = rest.substr(0, rest.size() - sizes.size());

    const Decoded whole = Decode(encodings, body, {});
    const Decoded pieces = Decode(encodings, body, sizes);
    if (whole.bytes.size() > kLimit) std::abort();
    // Nothing to undo: the bytes pass as they are.
    if (!whole.decodes && whole.bytes != body.substr(0, kLimit)) std::abort();
    if (whole.status != pieces.status) std::abort();
    if (whole.bytes != pieces.bytes) std::abort();
    return 0;
}
