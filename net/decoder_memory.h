// The memory the decoders of one response body take, counted against a limit: zlib, brotli and
// zstd allocate through it (their windows and state, every layer together), and a block that
// would take them past the limit is refused, which each decoder reports as an error of its own.
#pragma once

#include <cstddef>

namespace qm {

class DecoderMemory {
  public:
    explicit DecoderMemory(std::size_t limit) : limit_(limit) {}
    DecoderMemory(const DecoderMemory&) = delete;
    DecoderMemory& operator=(const DecoderMemory&) = delete;

    // Null when the block would pass the limit (Refused() is then true) or the system has none.
    void* Allocate(std::size_t size);
    void Free(void* block);  // a block Allocate gave, or null
    bool Refused() const { return refused_; }
    std::size_t InUse() const { return inUse_; }

    // The two in the forms brotli and zstd take, with the DecoderMemory as their opaque pointer.
    static void* AllocateFor(void* memory, std::size_t size);
    static void FreeFor(void* memory, void* block);

  private:
    const std::size_t limit_;
    std::size_t inUse_ = 0;
    bool refused_ = false;
};

}  // namespace qm
