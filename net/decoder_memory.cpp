// Counted blocks for the decoders: each block carries its size in front of it.
#include "net/decoder_memory.h"

#include <cstddef>
#include <cstdlib>

namespace qm {

namespace {

// Room for the size in front of a block, keeping the block as aligned as malloc's.
constexpr std::size_t kHead = alignof(std::max_align_t);

}  // namespace

void* DecoderMemory::Allocate(std::size_t size) {
    if (size > limit_ - inUse_) {
        refused_ = true;
        return nullptr;
    }
    void* raw = std::malloc(kHead + size);
    if (raw == nullptr) return nullptr;
    *static_cast<std::size_t*>(raw) = size;
    inUse_ += size;
    return static_cast<unsigned char*>(raw) + kHead;
}

void DecoderMemory::Free(void* block) {
    if (block == nullptr) return;
    void* raw = static_cast<unsigned char*>(block) - kHead;
    inUse_ -= *static_cast<std::size_t*>(raw);
    std::free(raw);
}

void* DecoderMemory::AllocateFor(void* memory, std::size_t size) {
    return static_cast<DecoderMemory*>(memory)->Allocate(size);
}

void DecoderMemory::FreeFor(void* memory, void* block) {
    static_cast<DecoderMemory*>(memory)->Free(block);
}

}  // namespace qm
