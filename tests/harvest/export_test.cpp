// 导出: ExportResults and WriteWholeFile, on real files in a fresh directory.
#include "harvest/export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "harvest/harvest.h"
#include "harvest/texts.h"
#include "support/fake_window.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void PutFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class ExportTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qm-export-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        context.runDirectory = pattern;
        // The name as a user sees it in the directory.
        exportFile = pattern + "/邮箱QQ.txt";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(exportFile, fs::perms::owner_all, ignored);
        fs::remove_all(context.runDirectory, ignored);
    }
    void Export(const std::vector<Text>& rows) {
        results.DeleteAllRows();
        for (const Text& row : rows) results.AppendRow(row);
        ExportResults(context);
    }

    FakeWindow window;
    ResultList results;
    HarvestContext context{window, results, ""};
    std::string exportFile;
    const Text done{texts::kExportDone};
    const Text failed{texts::kExportFailed};
};

TEST_F(ExportTest, WritesEveryRowFollowedByCrLfAndNothingElse) {
    struct Case {
        std::vector<Text> rows;
        std::string file;
    };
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
    EXPECT_EQ(window.Messages().size(), cases.size());
}

TEST_F(ExportTest, ASecondExportReplacesTheFirst) {
    Export({"first@a.com", "second@b.com", "third@c.com"});
    Export({"4"});
    EXPECT_EQ(ReadFile(exportFile), "4\r\n");
    Export({});
    EXPECT_EQ(fs::file_size(exportFile), 0u);
    EXPECT_EQ(window.Messages(), (std::vector<Text>{done, done, done}));
}

TEST_F(ExportTest, AFileThatCannotBeWrittenGivesExportFailed) {
    const std::string runDirectory = context.runDirectory;
    context.runDirectory = runDirectory + "/missing";
    Export({"a@b.com"});
    EXPECT_EQ(window.Messages(), (std::vector<Text>{failed}));

    context.runDirectory = runDirectory;
    fs::create_directory(exportFile);  // a directory where the file would be
    Export({"a@b.com"});
    EXPECT_EQ(window.Messages(), (std::vector<Text>{failed, failed}));
    EXPECT_TRUE(fs::is_empty(exportFile));
    EXPECT_EQ(results.RowCount(), 1);
}

TEST_F(ExportTest, AReadOnlyFileStaysAsItWas) {
    PutFile(exportFile, "old\r\n");
    fs::permissions(exportFile, fs::perms::owner_read | fs::perms::group_read);
    Export({"new@a.com"});
    EXPECT_EQ(window.Messages(), (std::vector<Text>{failed}));
    EXPECT_EQ(ReadFile(exportFile), "old\r\n");
}

TEST_F(ExportTest, WholeFileWriteCreatesTruncatesAndRefuses) {
    const std::string path = context.runDirectory + "/plain.bin";
    EXPECT_TRUE(WriteWholeFile(path, std::string("a\0b", 3)));
    EXPECT_EQ(ReadFile(path), std::string("a\0b", 3));
    EXPECT_TRUE(WriteWholeFile(path, ""));
    EXPECT_EQ(fs::file_size(path), 0u);

    EXPECT_FALSE(WriteWholeFile("", "x"));
    EXPECT_FALSE(WriteWholeFile(context.runDirectory, "x"));
    fs::permissions(path, fs::perms::owner_read);
    EXPECT_FALSE(WriteWholeFile(path, "x"));
    EXPECT_EQ(fs::file_size(path), 0u);
}

}  // namespace
}  // namespace qm
