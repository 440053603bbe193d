// The decoders behind ContentDecoder: zlib for gzip and deflate, brotli, zstd. Each stage takes
// the bytes of one encoding layer and hands what it decodes to the next layer, in pieces of a
// fixed size, so a small body that expands enormously is stopped by the sink with bounded memory.
#include "net/content_decoding.h"

#include <brotli/decode.h>
#include <zlib.h>
// For ZSTD_createDStream_advanced: a stream that allocates through our own functions.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "text/text.h"

namespace qm {

namespace {

constexpr std::size_t kPieceBytes = 16384;
// More layers than any server sends; each costs a decoder's state and a piece of stack.
constexpr std::size_t kMaxLayers = 4;
// zstd frames may ask for a window of up to 8 MiB, the most an HTTP client has to accept.
constexpr int kZstdWindowLogMax = 23;

using Status = ContentDecoder::Status;

std::string_view Piece(const std::uint8_t* bytes, std::size_t size) {
    return {reinterpret_cast<const char*>(bytes), size};
}

}  // namespace

// One encoding layer. Decode takes the layer's next bytes; once its stream has ended, the bytes
// behind it are dropped, and noted.
class ContentDecoder::Stage {
  public:
    virtual ~Stage() = default;
    Status Decode(std::string_view bytes, const Sink& emit) {
        if (bytes.empty()) return Status::Going;
        if (ended_) {
            bytesBehindEnd_ = true;
            return Status::Going;
        }
        began_ = true;
        return DecodeMore(bytes, emit);
    }
    // Whether bytes arrived that the stream has not ended behind.
    bool Unfinished() const { return began_ && !ended_; }
    // Whether bytes arrived behind the stream's end.
    bool BytesBehindEnd() const { return bytesBehindEnd_; }

  protected:
    virtual Status DecodeMore(std::string_view bytes, const Sink& emit) = 0;
    bool Ended() const { return ended_; }
    // The stream has ended, with `bytesLeft` bytes of the input given to DecodeMore behind it.
    void EndStream(std::size_t bytesLeft) {
        ended_ = true;
        if (bytesLeft > 0) bytesBehindEnd_ = true;
    }

  private:
    bool began_ = false;
    bool ended_ = false;
    bool bytesBehindEnd_ = false;
};

namespace {

// gzip, or deflate: the zlib format, else raw deflate data (told apart by the zlib header's
// check bits, as browsers and libcurl do).
class ZlibStage final : public ContentDecoder::Stage {
  public:
    ZlibStage(bool gzip, DecoderMemory& memory) : gzip_(gzip) {
        stream_.zalloc = [](voidpf memory, uInt items, uInt size) -> voidpf {
            return static_cast<DecoderMemory*>(memory)->Allocate(std::size_t{items} * size);
        };
        stream_.zfree = [](voidpf memory, voidpf block) {
            static_cast<DecoderMemory*>(memory)->Free(block);
        };
        stream_.opaque = &memory;
    }
    ~ZlibStage() override {
        if (open_) inflateEnd(&stream_);
    }

  private:
    Status DecodeMore(std::string_view bytes, const ContentDecoder::Sink& emit) override {
        if (open_) return Inflate(bytes, emit);
        if (gzip_) return Open(MAX_WBITS + 16) ? Inflate(bytes, emit) : Status::Corrupt;
        // deflate: its first two bytes tell the zlib format from raw deflate data.
        const std::size_t take = std::min(bytes.size(), 2 - held_.size());
        held_ += bytes.substr(0, take);
        bytes.remove_prefix(take);
        if (held_.size() < 2) return Status::Going;
        if (!Open(IsZlibHeader(held_) ? MAX_WBITS : -MAX_WBITS)) return Status::Corrupt;
        const Status status = Inflate(held_, emit);
        if (status != Status::Going) return status;
        if (Ended()) {
            EndStream(bytes.size());  // raw deflate data can end within its first two bytes
            return Status::Going;
        }
        return Inflate(bytes, emit);
    }

    // A zlib header: compression method 8, a window of at most 32 KiB, check bits that make
    // the two bytes a multiple of 31.
    static bool IsZlibHeader(std::string_view head) {
        const auto first = static_cast<unsigned char>(head[0]);
        const auto second = static_cast<unsigned char>(head[1]);
        return (first & 0x0F) == Z_DEFLATED && (first >> 4) <= 7 && (first << 8 | second) % 31 == 0;
    }

    bool Open(int windowBits) {
        open_ = inflateInit2(&stream_, windowBits) == Z_OK;
        return open_;
    }

    Status Inflate(std::string_view bytes, const ContentDecoder::Sink& emit) {
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        stream_.avail_in = static_cast<uInt>(bytes.size());
        while (!Ended()) {
            std::uint8_t out[kPieceBytes];
            stream_.next_out = out;
            stream_.avail_out = sizeof out;
            const int result = inflate(&stream_, Z_NO_FLUSH);
            const std::size_t produced = sizeof out - stream_.avail_out;
            if (produced > 0 && !emit(Piece(out, produced))) return Status::Stopped;
            if (result == Z_STREAM_END) {
                EndStream(stream_.avail_in);
            } else if (result != Z_OK && result != Z_BUF_ERROR) {
                return Status::Corrupt;  // corrupt data, a bad check value, no memory
            } else if (result == Z_BUF_ERROR || (stream_.avail_in == 0 && stream_.avail_out != 0)) {
                break;  // nothing more to do with these bytes: no progress, or all read
            }
        }
        return Status::Going;
    }

    bool gzip_;
    bool open_ = false;
    std::string held_;
    z_stream stream_{};
};

class BrotliStage final : public ContentDecoder::Stage {
  public:
    explicit BrotliStage(DecoderMemory& memory)
        : state_(BrotliDecoderCreateInstance(&DecoderMemory::AllocateFor, &DecoderMemory::FreeFor,
                                             &memory)) {
        // Large windows (up to 1 GiB) are an extension HTTP does not use: refused, as by default.
        if (state_ != nullptr &&
            !BrotliDecoderSetParameter(state_, BROTLI_DECODER_PARAM_LARGE_WINDOW, 0)) {
            BrotliDecoderDestroyInstance(state_);
            state_ = nullptr;
        }
    }
    ~BrotliStage() override {
        if (state_ != nullptr) BrotliDecoderDestroyInstance(state_);
    }

  private:
    Status DecodeMore(std::string_view bytes, const ContentDecoder::Sink& emit) override {
        if (state_ == nullptr) return Status::Corrupt;  // no memory for the decoder
        std::size_t inLeft = bytes.size();
        const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data());
        for (;;) {
            std::uint8_t out[kPieceBytes];
            std::uint8_t* next = out;
            std::size_t outLeft = sizeof out;
            const BrotliDecoderResult result =
                BrotliDecoderDecompressStream(state_, &inLeft, &in, &outLeft, &next, nullptr);
            if (next != out && !emit(Piece(out, next - out))) return Status::Stopped;
            switch (result) {
                case BROTLI_DECODER_RESULT_SUCCESS:
                    EndStream(inLeft);
                    return Status::Going;
                case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
                    return Status::Going;
                case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                    continue;
                default:
                    return Status::Corrupt;
            }
        }
    }

    BrotliDecoderState* state_;
};

// One zstd frame: a frame behind it is dropped like any other bytes behind the stream.
class ZstdStage final : public ContentDecoder::Stage {
  public:
    explicit ZstdStage(DecoderMemory& memory)
        : stream_(ZSTD_createDStream_advanced(
              {&DecoderMemory::AllocateFor, &DecoderMemory::FreeFor, &memory})) {
        if (stream_ != nullptr &&
            ZSTD_isError(ZSTD_DCtx_setParameter(stream_, ZSTD_d_windowLogMax, kZstdWindowLogMax))) {
            ZSTD_freeDStream(stream_);
            stream_ = nullptr;
        }
    }
    ~ZstdStage() override { ZSTD_freeDStream(stream_); }

  private:
    Status DecodeMore(std::string_view bytes, const ContentDecoder::Sink& emit) override {
        if (stream_ == nullptr) return Status::Corrupt;  // no memory for the decoder
        ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
        for (;;) {
            std::uint8_t out[kPieceBytes];
            ZSTD_outBuffer outBuffer{out, sizeof out, 0};
            const std::size_t result = ZSTD_decompressStream(stream_, &outBuffer, &in);
            if (ZSTD_isError(result)) return Status::Corrupt;
            if (outBuffer.pos > 0 && !emit(Piece(out, outBuffer.pos))) return Status::Stopped;
            if (result == 0) {
                EndStream(in.size - in.pos);  // the frame is whole and flushed
                return Status::Going;
            }
            if (in.pos == in.size && outBuffer.pos < outBuffer.size) return Status::Going;
        }
    }

    ZSTD_DStream* stream_;
};

// The stage that undoes one token of a Content-Encoding list; null for a token that names no
// encoding ("identity", empty), and sets `unknown` for one that names an encoding not decoded.
std::unique_ptr<ContentDecoder::Stage> StageFor(std::string_view token, DecoderMemory& memory,
                                                bool& unknown) {
    if (token.empty() || EqualsIgnoringCase(token, "identity")) return nullptr;
    if (EqualsIgnoringCase(token, "gzip") || EqualsIgnoringCase(token, "x-gzip")) {
        return std::make_unique<ZlibStage>(true, memory);
    }
    if (EqualsIgnoringCase(token, "deflate")) return std::make_unique<ZlibStage>(false, memory);
    if (EqualsIgnoringCase(token, "br")) return std::make_unique<BrotliStage>(memory);
    if (EqualsIgnoringCase(token, "zstd")) return std::make_unique<ZstdStage>(memory);
    unknown = true;
    return nullptr;
}

}  // namespace

ContentDecoder::ContentDecoder(const std::vector<std::string_view>& encodings,
                               std::size_t memoryLimit)
    : memory_(memoryLimit) {
    bool unknown = false;
    for (std::string_view list : encodings) {
        for (;;) {
            const auto comma = list.find(',');
            if (auto stage = StageFor(TrimSpacesAndTabs(list.substr(0, comma)), memory_, unknown)) {
                stages_.push_back(std::move(stage));
            }
            if (comma == list.npos) break;
            list.remove_prefix(comma + 1);
        }
    }
    if (unknown) {
        stages_.clear();  // an encoding we cannot undo: the body as sent
    } else if (stages_.size() > kMaxLayers) {
        stages_.clear();
        tooManyLayers_ = true;
    }
    // The list names the encodings in the order they were applied: the last is undone first.
    std::reverse(stages_.begin(), stages_.end());
}

ContentDecoder::~ContentDecoder() = default;

namespace {

// Feeds bytes to stages[at] and what it decodes on through the later stages, then to sink.
Status FeedFrom(const std::vector<std::unique_ptr<ContentDecoder::Stage>>& stages, std::size_t at,
                std::string_view bytes, const ContentDecoder::Sink& sink) {
    if (at == stages.size()) return sink(bytes) ? Status::Going : Status::Stopped;
    Status later = Status::Going;
    const Status status = stages[at]->Decode(bytes, [&](std::string_view decoded) {
        later = FeedFrom(stages, at + 1, decoded, sink);
        return later == Status::Going;
    });
    return later != Status::Going ? later : status;
}

}  // namespace

ContentDecoder::Status ContentDecoder::Feed(std::string_view bytes, const Sink& sink) {
    if (status_ != Status::Going) return status_;
    if (tooManyLayers_) return status_ = Status::Corrupt;
    status_ = FeedFrom(stages_, 0, bytes, sink);
    // A stage that could not have its memory reports it as corrupt data.
    if (status_ == Status::Corrupt && memory_.Refused()) status_ = Status::OverMemoryLimit;
    if (status_ == Status::Going && !stages_.empty() && stages_.front()->BytesBehindEnd())
        status_ = Status::Ended;
    return status_;
}

ContentDecoder::Status ContentDecoder::Finish() {
    if (status_ != Status::Going && status_ != Status::Ended) return status_;
    for (const auto& stage : stages_) {
        if (stage->Unfinished()) return status_ = Status::Corrupt;
    }
    return status_;
}

}  // namespace qm
