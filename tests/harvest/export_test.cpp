// 导出: ExportResults and WriteWholeFile, on real files in a fresh folder: what holds on every
// system. The cases that need the system's own kinds of files and failures are in
// export_posix_test.cpp and export_win32_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "export_fixture.h"
#include "text/codepage.h"

namespace qm::test {
namespace {

TEST_F(ExportTest, WritesEveryRowFollowedByCrLfAndNothingElse) {
    struct Case {
        std::vector<Text> rows;
        std::string file;
    };
    // Each row ends in CR LF, even an empty one: x, "", y gives x CR LF, CR LF, y CR LF. So a
    // single empty row makes two bytes, while no rows make an empty file.
    const std::vector<Case> cases = {
        {{}, ""},
        {{"a@b.com", "123456"}, "a@b.com\r\n123456\r\n"},
        {{"x", "", "y"}, "x\r\n\r\ny\r\n"},
        {{""}, "\r\n"},
        // code page 936 bytes go out as they are: no conversion, no byte-order mark
        {{"\xD3\xCA\xCF\xE4QQ", "\xFE\xFF"}, "\xD3\xCA\xCF\xE4QQ\r\n\xFE\xFF\r\n"},
    };
    for (const Case& c : cases) {
        Export(c.rows);
        EXPECT_EQ(ReadFile(exportFile), c.file) << testing::PrintToString(c.rows);
        EXPECT_EQ(window.Messages().back(), done);
    }
    // The loop looks only at the latest message; the total shows that no export sent a second one.
    EXPECT_EQ(window.Messages().size(), cases.size());
}

TEST_F(ExportTest, ASecondExportReplacesTheFirst) {
    Export({"first@a.com", "second@b.com", "third@c.com"});
    Export({"4"});
    EXPECT_EQ(ReadFile(exportFile), "4\r\n");
    Export({});
    EXPECT_EQ(fs::file_size(Utf8Path(exportFile)), 0u);
    EXPECT_EQ(window.Messages(), (std::vector<Text>{done, done, done}));
    // The name is those characters in the folder, and no new file stays beside it.
    EXPECT_EQ(Names(context.runDirectory), (std::vector<std::string>{"邮箱QQ.txt"}));
}

TEST_F(ExportTest, AFileThatCannotBeWrittenGivesExportFailed) {
    const std::string runDirectory = context.runDirectory;
    context.runDirectory = runDirectory + "/missing";
    Export({"a@b.com"});
    EXPECT_EQ(window.Messages(), (std::vector<Text>{failed}));

    context.runDirectory = runDirectory;
    fs::create_directory(Utf8Path(exportFile));  // a directory where the file would be
    Export({"a@b.com"});
    EXPECT_EQ(window.Messages(), (std::vector<Text>{failed, failed}));
    EXPECT_TRUE(fs::is_empty(Utf8Path(exportFile)));
    EXPECT_EQ(results.RowCount(), 1);
}

TEST_F(ExportTest, AReadOnlyFileStaysAsItWas) {
    PutFile(exportFile, "old\r\n");
    fs::permissions(Utf8Path(exportFile), fs::perms::owner_read | fs::perms::group_read);
    Export({"new@a.com"});
    EXPECT_EQ(window.Messages(), (std::vector<Text>{failed}));
    EXPECT_EQ(ReadFile(exportFile), "old\r\n");
}

TEST_F(ExportTest, ASymlinkIsReplacedAndItsTargetNeverWritten) {
    const std::string target = context.runDirectory + "/target.txt";
    PutFile(target, "target\r\n");
    std::error_code error;
    fs::create_symlink(Utf8Path(target), Utf8Path(exportFile), error);
    if (error) GTEST_SKIP() << "no symbolic link can be made here: " << error.message();
    Export({"new@a.com"});
    EXPECT_EQ(window.Messages(), (std::vector<Text>{done}));
    EXPECT_EQ(ReadFile(target), "target\r\n");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Utf8Path(exportFile))));
    EXPECT_EQ(ReadFile(exportFile), "new@a.com\r\n");
}

// An export folder of the user's own: made when missing, and named in the message.
TEST_F(ExportTest, AnExportFolderOfItsOwnIsMadeAndNamed) {
    context.exportDirectory = context.runDirectory + "/文档/sub";
    Export({"a@b.com"});
    EXPECT_EQ(ReadFile(context.exportDirectory + "/邮箱QQ.txt"), "a@b.com\r\n");
    EXPECT_FALSE(fs::exists(Utf8Path(exportFile)));
    EXPECT_EQ(window.Messages(), (std::vector<Text>{FromUtf16(Utf8ToUtf16(
                                     "导出成功，请到 " + context.exportDirectory + " 查看"))}));
    context.exportDirectory = exportFile + "/below-a-file";
    PutFile(exportFile, "x");
    Export({"a@b.com"});
    EXPECT_EQ(window.Messages().back(), failed);
}

TEST_F(ExportTest, WholeFileWriteCreatesTruncatesAndRefuses) {
    const std::string path = context.runDirectory + "/plain.bin";
    EXPECT_TRUE(WriteWholeFile(path, std::string("a\0b", 3)));
    EXPECT_EQ(ReadFile(path), std::string("a\0b", 3));
    EXPECT_TRUE(WriteWholeFile(path, ""));
    EXPECT_EQ(fs::file_size(Utf8Path(path)), 0u);

    EXPECT_FALSE(WriteWholeFile("", "x"));
    EXPECT_FALSE(WriteWholeFile(context.runDirectory, "x"));
    fs::permissions(Utf8Path(path), fs::perms::owner_read);
    EXPECT_FALSE(WriteWholeFile(path, "x"));
    EXPECT_EQ(fs::file_size(Utf8Path(path)), 0u);
}

}  // namespace
}  // namespace qm::test
