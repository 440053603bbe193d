// 导出 on Windows: a replaced file keeps its attributes (where Linux keeps permission bits), and
// a file another program holds open without letting it be deleted cannot be replaced, which
// stands for the failed write (a full disk is not to be had here): the file stays byte for byte
// and no new file is left beside it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "export_fixture.h"

namespace qm::test {
namespace {

std::wstring Wide(const std::string& utf8) { return Utf8Path(utf8).wstring(); }

TEST_F(ExportTest, AReplacedFileKeepsItsAttributesAndNoTemporaryFileStays) {
    PutFile(exportFile, "old\r\n");
    ASSERT_TRUE(SetFileAttributesW(Wide(exportFile).c_str(), FILE_ATTRIBUTE_HIDDEN));
    Export({"new@a.com"});
    EXPECT_EQ(window.Messages(), (std::vector<Text>{done}));
    EXPECT_EQ(ReadFile(exportFile), "new@a.com\r\n");
    const DWORD attributes = GetFileAttributesW(Wide(exportFile).c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(Names(context.runDirectory), (std::vector<std::string>{"邮箱QQ.txt"}));

    // A file without them gets none: the new file is hidden only while it is written.
    ASSERT_TRUE(SetFileAttributesW(Wide(exportFile).c_str(), FILE_ATTRIBUTE_NORMAL));
    Export({"newer@a.com"});
    EXPECT_EQ(GetFileAttributesW(Wide(exportFile).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST_F(ExportTest, AFileHeldOpenWithoutDeleteSharingStaysAsItWas) {
    PutFile(exportFile, "old\r\n");
    const HANDLE held =
        CreateFileW(Wide(exportFile).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Export({"new@a.com"});
    CloseHandle(held);
    EXPECT_EQ(window.Messages(), (std::vector<Text>{failed}));
    EXPECT_EQ(ReadFile(exportFile), "old\r\n");
    EXPECT_EQ(Names(context.runDirectory), (std::vector<std::string>{"邮箱QQ.txt"}));

    Export({"new@a.com"});  // once let go of, it is replaced
    EXPECT_EQ(ReadFile(exportFile), "new@a.com\r\n");
}

}  // namespace
}  // namespace qm::test
