// Undoing a response's Content-Encoding, as browsers do it.
//
// The encodings named are undone in reverse order: gzip (also "x-gzip"), deflate (the zlib
// format, or raw deflate data as some servers send), br and zstd; "identity" and empty entries
// name none. A list that names anything else ("compress", or a charset such as "utf-8" written
// there by mistake) cannot be undone, and the body is passed on as it was sent: such a body is
// most often plain text under a wrong label, and browsers show it. Each stream ends where its
// format says it ends; bytes behind it are dropped, and once the outermost stream has ended,
// bytes behind it tell the caller that nothing more can come of the body (Ended), so it need
// not read on. Corrupt data, or a stream that the body's end leaves unfinished, stops the
// decoding; what was decoded until then has been handed on. The decoders' memory (their windows
// and state, every layer together) is held to a limit; a body whose streams need more stops the
// decoding as well (brotli's large windows are never allowed, zstd's at most 8 MiB).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "net/decoder_memory.h"

namespace qm {

class ContentDecoder {
  public:
    // Receives decoded bytes; returns false to stop the decoding (a body limit was reached).
    using Sink = std::function<bool(std::string_view)>;

    enum class Status {
        Going,    // all bytes so far were taken
        Stopped,  // the sink asked to stop
        Corrupt,  // the bytes are not what the encoding names, or a stream was left unfinished
        // The outermost stream has ended and bytes came behind it: nothing more can be decoded
        // from this body. Finish tells whether the streams inside it ended too.
        Ended,
        // The streams need more memory than the decoders may take.
        OverMemoryLimit,
    };

    // encodings: the values of the response's Content-Encoding lines, each one a list;
    // memoryLimit: the bytes the decoders may allocate, all together.
    ContentDecoder(const std::vector<std::string_view>& encodings, std::size_t memoryLimit);
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    // False when the body is passed on as it was sent.
    bool Decodes() const { return !stages_.empty() || tooManyLayers_; }

    // Decodes the next bytes of the body into sink.
    Status Feed(std::string_view bytes, const Sink& sink);
    // At the end of the body, or once Feed said Ended: Corrupt when a stream that began is
    // unfinished.
    Status Finish();

    class Stage;

  private:
    DecoderMemory memory_;                        // outlives the stages, which allocate from it
    std::vector<std::unique_ptr<Stage>> stages_;  // the outermost encoding first
    bool tooManyLayers_ = false;  // more layers than any server sends: treated as corrupt
    Status status_ = Status::Going;
};

}  // namespace qm
