// Memory pages whose contents are done with, given back to the system while the buffer that
// holds them lives on: a large page being decoded need not hold its bytes and its decoded text
// at once.
#pragma once

#include <cstddef>

namespace qm {

// The size of one memory page of the system, a power of two.
std::size_t MemoryPageBytes();

// Gives the system back the memory behind [firstPage, firstPage + bytes), both multiples of
// MemoryPageBytes(): the contents are no longer needed and read as zero or as anything
// afterwards, and writing there again is allowed. Only a request: the system may keep them.
void ReleasePages(void* firstPage, std::size_t bytes);

}  // namespace qm
