// PCRE2's per-thread match context: its JIT stack and its limits on the work of one start position.
// A search takes the context of its thread, so threads that share a compiled pattern share no
// mutable PCRE2 state.
#pragma once

#include <cstddef>
#include <cstdint>

struct pcre2_real_match_context_16;

namespace qm {

// Match limit per start position that the context holds between searches.
inline constexpr std::uint32_t kMatchLimit = 1'000'000;

// The calling thread's match context, made on first use: a JIT stack that grows from 32 KiB to
// 1 MiB, the match limit above, and a depth limit for the interpreter (a pattern without JIT).
// A search that changes a setting puts it back before it ends. Null when it could not be made;
// freed when the thread ends.
pcre2_real_match_context_16* ThreadMatchContext();

}  // namespace qm
