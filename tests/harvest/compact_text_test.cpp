#include "harvest/compact_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace qm {
namespace {

// Texts on both sides of the inline limit (31 bytes), with zero and high bytes inside.
std::string TextOfLength(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text.push_back(static_cast<char>((i * 37) % 256));
    return text;
}

TEST(CompactText, KeepsEveryTextWholeThroughCopiesMovesAndReassignment) {
    for (std::size_t length : {0, 1, 15, 16, 30, 31, 32, 33, 600}) {
        const std::string text = TextOfLength(length);
        CompactText original(text);
        EXPECT_EQ(original.View(), text) << length;

        CompactText copy(original);
        EXPECT_EQ(copy.View(), text) << length;
        CompactText moved(std::move(copy));
        EXPECT_EQ(moved.View(), text) << length;
        EXPECT_EQ(copy.View(), "") << length;  // a moved-from text is empty, not dangling

        // Reassigning across the limit in both directions frees and takes storage correctly
        // (the sanitizer builds catch a leak or a double free here).
        CompactText other(TextOfLength(40));
        other = original;
        EXPECT_EQ(other.View(), text) << length;
        other = CompactText("short");
        EXPECT_EQ(other.View(), "short") << length;
        other = std::move(moved);
        EXPECT_EQ(other.View(), text) << length;
        const CompactText& self = other;
        other = self;
        EXPECT_EQ(other.View(), text) << length;
    }
}

}  // namespace
}  // namespace qm
