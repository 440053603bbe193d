// Transparent huge-page advice for large buffers about to be written. Memory the process has
// never touched is taken 4 KiB page by page, one fault per page (and on a virtual machine a
// host-side fault too), which for a conversion of many megabytes costs more than the
// conversion itself; asking for huge pages turns 512 of those faults into one.
#pragma once

#include <cstddef>
#include <string>

namespace qm {

struct HugePageAdvice {
    // Also map the range's pages at once (where the kernel can), for when huge pages are off.
    bool populate = false;
};

// Asks the kernel to back the whole 2 MiB pages inside [data, data + bytes) with huge pages.
// Only a hint: nothing changes where the system lacks it or the kernel declines.
void AdviseHugePages(void* data, std::size_t bytes, HugePageAdvice advice = {});

// Below this a result's pages are few and usually reused from the heap already.
inline constexpr std::size_t kHugePageAdviceFrom = std::size_t{16} << 20;

// Reserves room for `count` characters in `result` (which is empty) without writing them,
// advised for huge pages when it is large.
template <typename Char>
void ReserveOutput(std::basic_string<Char>& result, std::size_t count) {
    result.reserve(count);
    const std::size_t bytes = result.capacity() * sizeof(Char);
    if (bytes >= kHugePageAdviceFrom) AdviseHugePages(result.data(), bytes);
}

}  // namespace qm
