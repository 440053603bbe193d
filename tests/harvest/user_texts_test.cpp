// The texts the user sees are the code page 936 forms of the program's captions: every text of
// the header, converted by the system's own converter (glibc's iconv, or Windows' code page 936)
// independently of the program's own tables.
#include "harvest/user_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "codepage_oracle.h"

namespace qm {
namespace {

std::string Utf8ToCp936(std::string_view utf8) {
    return test::OracleEncodeUtf8As("CP936", utf8).value_or("(not convertible)");
}

TEST(UserTexts, AreTheCodePage936FormsOfTheCaptions) {
    const struct {
        std::string_view text;
        const char* utf8;
    } cases[] = {
        {texts::kHarvesting, "正在采集"},
        {texts::kPagePrefix, "采集第"},
        {texts::kPageSuffix, "页"},
        {texts::kHarvested, "已采集："},
        {texts::kFailedPagesPrefix, "（"},
        {texts::kFailedPagesSuffix, "页打开失败）"},
        {texts::kRemoving, "正在去重复"},
        {texts::kRemaining, "剩于："},
        {texts::kExportDone, "导出成功，请到本软件同一目录查看"},
        {texts::kExportDoneInPrefix, "导出成功，请到 "},
        {texts::kExportDoneInSuffix, " 查看"},
        {texts::kExportFailed, "导出失败"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, Utf8ToCp936(c.utf8)) << c.utf8;
}

}  // namespace
}  // namespace qm
