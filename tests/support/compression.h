// Compressing bodies the way servers send them, for tests and benchmarks that serve encoded
// pages: gzip, deflate (the zlib format HTTP calls "deflate"), br and zstd.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qm::test {

std::string Gzip(std::string_view bytes);
std::string Deflate(std::string_view bytes);
// Deflate data without the zlib wrapper, as some servers send under "deflate".
std::string RawDeflate(std::string_view bytes);
std::string Brotli(std::string_view bytes);
std::string Zstd(std::string_view bytes);
// The widest windows the decoders accept: br's 16 MiB (the most without large windows, at a
// quick quality) and zstd's 8 MiB (the most an HTTP client has to accept).
std::string BrotliWide(std::string_view bytes);
std::string ZstdWide(std::string_view bytes);

// A gzip body whose blocks are whole up to `brokenFrom` bytes of `bytes`; the block after them
// has an invalid type, so a decoder gives exactly those bytes and then an error.
std::string GzipWithBrokenBlock(std::string_view bytes, std::size_t brokenFrom);

// A gzip stream of `bytes` that has not ended: every byte decodes, and deflate blocks may follow
// (EmptyDeflateBlocks: blocks that decode to nothing).
std::string GzipUnended(std::string_view bytes);
std::string EmptyDeflateBlocks(std::size_t count);

// A gzip body that expands to `expanded` zero bytes (about a thousandth of that on the wire),
// made piece by piece so the expanded bytes are never held.
std::string GzipOfZeros(std::size_t expanded);

}  // namespace qm::test
