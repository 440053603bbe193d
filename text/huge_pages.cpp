// Huge-page advice where the system has it (Linux); elsewhere a no-op.
#include "text/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace qm {
namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

}  // namespace

void AdviseHugePages([[maybe_unused]] void* data, [[maybe_unused]] std::size_t bytes,
                     [[maybe_unused]] HugePageAdvice advice) {
#if defined(MADV_HUGEPAGE)
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (start + bytes) & ~(kHugePage - 1);
    if (last <= first) return;
    void* const range = reinterpret_cast<void*>(first);
    madvise(range, last - first, MADV_HUGEPAGE);
#if defined(MADV_POPULATE_WRITE)
    if (advice.populate)
        madvise(range, last - first, MADV_POPULATE_WRITE);  // older kernels refuse it
#endif
#endif
}

}  // namespace qm
