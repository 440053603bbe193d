// The texts the user sees are the code page 936 forms of the program's captions: every text of
// the header, converted by iconv independently of the program's own tables.
#include "harvest/user_texts.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <string_view>

namespace qm {
namespace {

std::string Utf8ToCp936(std::string utf8) {
    iconv_t converter = iconv_open("CP936", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) return "(no CP936 converter)";
    std::string out(utf8.size() * 2, '\0');
    char* in = utf8.data();
    std::size_t inLeft = utf8.size();
    char* to = out.data();
    std::size_t outLeft = out.size();
    const std::size_t result = iconv(converter, &in, &inLeft, &to, &outLeft);
    iconv_close(converter);
    if (result == static_cast<std::size_t>(-1)) return "(not convertible)";
    out.resize(out.size() - outLeft);
    return out;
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
