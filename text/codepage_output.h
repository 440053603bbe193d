// Room for a conversion's result. A large result is written into memory the process has never
// touched, and taking it 4 KiB page by page costs more than the conversion itself (one fault
// per page, and on a virtual machine a host-side fault too); asking for transparent huge pages
// turns 512 of those faults into one.
#pragma once

#include <cstddef>
#include <string>

namespace qm {

// Asks the kernel to back the whole 2 MiB pages inside [data, data + bytes) with huge pages
// when the range is large enough for that to pay. Only a hint: nothing changes when the kernel
// declines.
void AdviseHugePages(void* data, std::size_t bytes);

// Reserves room for `count` characters in `result` (which is empty) without writing them.
template <typename Char>
void ReserveOutput(std::basic_string<Char>& result, std::size_t count) {
    result.reserve(count);
    AdviseHugePages(result.data(), result.capacity() * sizeof(Char));
}

}  // namespace qm
