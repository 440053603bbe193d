// Huge-page advice for large results, where the system has it (Linux); elsewhere a no-op.
#include "text/codepage_output.h"

#include <sys/mman.h>

#include <cstdint>

namespace qm {
namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
// Below this a result's pages are few and usually reused from the heap already.
constexpr std::size_t kAdviseFrom = 8 * kHugePage;

}  // namespace

void AdviseHugePages([[maybe_unused]] void* data, std::size_t bytes) {
    if (bytes < kAdviseFrom) return;
#if defined(MADV_HUGEPAGE)
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (start + bytes) & ~(kHugePage - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

}  // namespace qm
