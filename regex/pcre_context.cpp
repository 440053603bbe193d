#define PCRE2_CODE_UNIT_WIDTH 16
#include "regex/pcre_context.h"

#include <pcre2.h>

#include "text/thread_slot.h"

namespace qm {
namespace {

constexpr std::uint32_t kDepthLimit = 100'000;  // interpreter only (no JIT)
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMax = 1024 * 1024;

// Match context and JIT stack of one thread, freed by the thread's slot when the thread ends.
class ThreadResources {
  public:
    ThreadResources()
        : context_(pcre2_match_context_create(nullptr)),
          stack_(pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr)) {
        // Without a context the thread's searches run on our own matcher (pcre_search.cpp).
        if (context_ == nullptr) return;
        // Without a stack of its own the JIT keeps its small default one: a deep match then
        // reaches the stack limit, and our own matcher goes on from there.
        if (stack_ != nullptr) pcre2_jit_stack_assign(context_, nullptr, stack_);
        pcre2_set_match_limit(context_, kMatchLimit);
        pcre2_set_depth_limit(context_, kDepthLimit);
    }
    ~ThreadResources() {
        pcre2_jit_stack_free(stack_);
        pcre2_match_context_free(context_);
    }
    ThreadResources(const ThreadResources&) = delete;
    ThreadResources& operator=(const ThreadResources&) = delete;
    pcre2_match_context* Context() { return context_; }  // null when there was no memory for it

  private:
    pcre2_match_context* context_;
    pcre2_jit_stack* stack_;
};

}  // namespace

pcre2_match_context* ThreadMatchContext() {
    static ThreadSlot<ThreadResources> slot;
    ThreadResources* const resources = slot.Get();
    return resources == nullptr ? nullptr : resources->Context();
}

}  // namespace qm
