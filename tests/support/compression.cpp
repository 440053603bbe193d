// Encoders for served test bodies: zlib (gzip and deflate), brotli and zstd.
#include "support/compression.h"

#include <brotli/encode.h>
#include <zlib.h>
#include <zstd.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace qm::test {

namespace {

constexpr int kGzipWindow = 15 + 16;  // zlib's window bits, +16: gzip wrapper
constexpr int kZlibWindow = 15;

// Runs deflate over `pieces` copies of `bytes`, in the wrapper the window bits select.
std::string ZlibCompress(std::string_view bytes, std::size_t pieces, int windowBits,
                         int strategy = Z_DEFAULT_STRATEGY) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, strategy) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    std::string out;
    std::vector<unsigned char> buffer(1 << 16);
    for (std::size_t piece = 0; piece < pieces; ++piece) {
        const bool last = piece + 1 == pieces;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        stream.avail_in = static_cast<uInt>(bytes.size());
        int result;
        do {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(reinterpret_cast<const char*>(buffer.data()),
                       buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0 || (last && result != Z_STREAM_END));
    }
    deflateEnd(&stream);
    return out;
}

}  // namespace

std::string Gzip(std::string_view bytes) { return ZlibCompress(bytes, 1, kGzipWindow); }

std::string Deflate(std::string_view bytes) { return ZlibCompress(bytes, 1, kZlibWindow); }

std::string RawDeflate(std::string_view bytes) { return ZlibCompress(bytes, 1, -kZlibWindow); }

namespace {

std::string BrotliAt(std::string_view bytes, int quality, int window) {
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(quality, window, BROTLI_MODE_TEXT, bytes.size(),
                               reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data()))) {
        throw std::runtime_error("BrotliEncoderCompress failed");
    }
    out.resize(size);
    return out;
}

std::string ZstdAt(std::string_view bytes, int windowLog) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    std::string out(ZSTD_compressBound(bytes.size()), '\0');
    std::size_t size = ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 3);
    if (!ZSTD_isError(size) && windowLog > 0) {
        size = ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, windowLog);
    }
    if (!ZSTD_isError(size)) {
        size = ZSTD_compress2(context, out.data(), out.size(), bytes.data(), bytes.size());
    }
    ZSTD_freeCCtx(context);
    if (ZSTD_isError(size)) throw std::runtime_error("ZSTD_compress2 failed");
    out.resize(size);
    return out;
}

}  // namespace

std::string Brotli(std::string_view bytes) {
    return BrotliAt(bytes, BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW);
}

std::string Zstd(std::string_view bytes) { return ZstdAt(bytes, 0); }

std::string BrotliWide(std::string_view bytes) {
    return BrotliAt(bytes, 5, BROTLI_MAX_WINDOW_BITS);
}

std::string ZstdWide(std::string_view bytes) { return ZstdAt(bytes, 23); }

namespace {

// A gzip stream of `bytes` whose first `flushedAt` bytes end on a byte boundary (a full flush),
// and where the block after them begins. The rest follows and ends the stream when `finish`;
// else the stream is left open behind a sync flush, so every byte given decodes.
std::pair<std::string, std::size_t> GzipFlushedAt(std::string_view bytes, std::size_t flushedAt,
                                                  bool finish) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindow, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, bytes.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(flushedAt);
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FULL_FLUSH);
    const std::size_t blockStart = out.size() - stream.avail_out;
    stream.avail_in = static_cast<uInt>(bytes.size() - flushedAt);
    deflate(&stream, finish ? Z_FINISH : Z_SYNC_FLUSH);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return {out, blockStart};
}

}  // namespace

std::string GzipWithBrokenBlock(std::string_view bytes, std::size_t brokenFrom) {
    // The next block's header is the byte behind the full flush: 0x07 makes it a last block of
    // the reserved type 3.
    auto [out, blockStart] = GzipFlushedAt(bytes, brokenFrom, true);
    out[blockStart] = '\x07';
    return out;
}

std::string GzipUnended(std::string_view bytes) {
    return GzipFlushedAt(bytes, bytes.size(), false).first;
}

std::string EmptyDeflateBlocks(std::size_t count) {
    // Not the last block, stored, padded to the byte; length 0 and its complement.
    std::string blocks;
    for (std::size_t i = 0; i < count; ++i) blocks += std::string("\x00\x00\x00\xff\xff", 5);
    return blocks;
}

std::string GzipOfZeros(std::size_t expanded) {
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    const std::string zeros(kPiece, '\0');
    // Run-length matching finds the same matches as the full search here, much faster.
    return ZlibCompress(zeros, expanded / kPiece, kGzipWindow, Z_RLE);
}

}  // namespace qm::test
