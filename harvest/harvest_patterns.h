// The two patterns the harvest jobs search pages with: one home for them, so the tests and
// benchmarks that speak of "the harvest patterns" exercise these and not copies.
#pragma once

#include <string>
#include <string_view>

namespace qm {

inline constexpr std::string_view kEmailPattern = R"(\w+([-+.]\w+)*@\w+([-.]\w+)*\.\w+([-.]\w+)*)";
inline constexpr std::string_view kQqPattern = "[1-9][0-9]{4,9}";

// A pattern as UTF-16 code units (the patterns are ASCII), for code that compiles it directly.
inline std::u16string PatternUnits(std::string_view pattern) {
    return {pattern.begin(), pattern.end()};
}

}  // namespace qm
