// 导出: ExportResults and WriteWholeFile, on real files in a fresh directory.
#include "harvest/export.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "harvest/user_texts.h"
#include "support/fake_window.h"
#include "text/codepage.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Runs real exports in a temporary directory made anew for each test, and checks both the bytes on
// disk and the messages the window recorded. The fixture joins a fake window and a result list in
// one context; its helper refills the list and calls ExportResults, and the tests then compare the
// file with the rows and the messages with the done or failed text. Messages pile up within a
// test, so a comparison of the whole list names every export so far, in order. The last test calls
// WriteWholeFile directly, without list or window.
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
        // mkdtemp replaces the X characters in place, so pattern has to be a writable string and
        // holds the real directory name from here on.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        context.runDirectory = pattern;
        // The name as a user sees it in the directory.
        exportFile = pattern + "/邮箱QQ.txt";
    }
    void TearDown() override {
        // The error_code overloads keep teardown from throwing when exportFile does not exist, as
        // after the WriteWholeFile test.
        std::error_code ignored;
        fs::permissions(exportFile, fs::perms::owner_all, ignored);
        fs::remove_all(context.runDirectory, ignored);
    }
    void Export(const std::vector<Text>& rows) {
        // Clearing first makes the file depend on these rows alone, so Export({}) really exports
        // an empty list.
        results.DeleteAllRows();
        for (const Text& row : rows) results.AppendRow(row);
        ExportResults(context);
    }

    FakeWindow window;
    ResultList results;
    // Members are initialized in declaration order, so window and results must stay above the
    // context built from them. The empty directory is filled in by SetUp.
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
    // The first export leaves 40 bytes and this one needs 3, so any tail of the old content would
    // show.
    Export({"4"});
    EXPECT_EQ(ReadFile(exportFile), "4\r\n");
    Export({});
    // file_size throws for a missing file, so this also shows that an empty list still leaves a
    // file.
    EXPECT_EQ(fs::file_size(exportFile), 0u);
    EXPECT_EQ(window.Messages(), (std::vector<Text>{done, done, done}));
}

TEST_F(ExportTest, AFileThatCannotBeWrittenGivesExportFailed) {
    const std::string runDirectory = context.runDirectory;
    // A missing run directory is an error, unlike a missing exportDirectory, which the export
    // creates.
    context.runDirectory = runDirectory + "/missing";
    Export({"a@b.com"});
    EXPECT_EQ(window.Messages(), (std::vector<Text>{failed}));

    context.runDirectory = runDirectory;
    fs::create_directory(exportFile);  // a directory where the file would be
    Export({"a@b.com"});
    EXPECT_EQ(window.Messages(), (std::vector<Text>{failed, failed}));
    EXPECT_TRUE(fs::is_empty(exportFile));
    // A failed export leaves the rows in the list.
    EXPECT_EQ(results.RowCount(), 1);
}

TEST_F(ExportTest, AReadOnlyFileStaysAsItWas) {
    PutFile(exportFile, "old\r\n");
    // Renaming a new file over this one would need write access only to the directory, so the test
    // pins down that the file's own mode counts. Owner read stays set for the check below.
    fs::permissions(exportFile, fs::perms::owner_read | fs::perms::group_read);
    Export({"new@a.com"});
    EXPECT_EQ(window.Messages(), (std::vector<Text>{failed}));
    EXPECT_EQ(ReadFile(exportFile), "old\r\n");
}

// Every name in a directory, hidden ones included.
std::vector<std::string> Names(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order, so sorting makes the names comparable with a
    // literal list.
    std::sort(names.begin(), names.end());
    return names;
}

// A FIFO must not block the window: with a reader kept open, writing into it would even
// succeed, so the refusal is seen as a message and not only as a hang.
TEST_F(ExportTest, AFifoIsRefusedAtOnceAndStaysAFifo) {
    ASSERT_EQ(mkfifo(exportFile.c_str(), 0666), 0);
    // Without O_NONBLOCK, opening a FIFO for reading waits until a writer opens it.
    const int reader = open(exportFile.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    Export({"a@b.com"});
    char byte;
    // An empty FIFO reads as 0 with no writer and as -1 with one still open; both mean no data
    // arrived.
    EXPECT_LE(read(reader, &byte, 1), 0);  // nothing was written into it
    close(reader);
    EXPECT_EQ(window.Messages(), (std::vector<Text>{failed}));
    EXPECT_TRUE(fs::is_fifo(exportFile));
    EXPECT_EQ(Names(context.runDirectory), (std::vector<std::string>{"邮箱QQ.txt"}));
}

TEST_F(ExportTest, ASymlinkIsReplacedAndItsTargetNeverWritten) {
    const std::string target = context.runDirectory + "/target.txt";
    PutFile(target, "target\r\n");
    fs::create_symlink(target, exportFile);
    Export({"new@a.com"});
    EXPECT_EQ(window.Messages(), (std::vector<Text>{done}));
    EXPECT_EQ(ReadFile(target), "target\r\n");
    // symlink_status looks at the entry itself; status would follow a link and report a regular
    // file even if the link were still there.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(exportFile)));
    EXPECT_EQ(ReadFile(exportFile), "new@a.com\r\n");
}

TEST_F(ExportTest, AReplacedFileKeepsItsPermissionsAndNoTemporaryFileStays) {
    PutFile(exportFile, "old\r\n");
    // Mode 0600 differs from the 0644 a new file gets under the common umask 022, so a replacement
    // with default permissions would be noticed.
    fs::permissions(exportFile, fs::perms::owner_read | fs::perms::owner_write);
    Export({"new@a.com"});
    EXPECT_EQ(ReadFile(exportFile), "new@a.com\r\n");
    EXPECT_EQ(fs::status(exportFile).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Names(context.runDirectory), (std::vector<std::string>{"邮箱QQ.txt"}));
}

// An export folder of the user's own: made when missing, and named in the message.
TEST_F(ExportTest, AnExportFolderOfItsOwnIsMadeAndNamed) {
    // Both levels, 文档 and sub, are missing, so the export has to make more than one directory.
    context.exportDirectory = context.runDirectory + "/文档/sub";
    Export({"a@b.com"});
    EXPECT_EQ(ReadFile(context.exportDirectory + "/邮箱QQ.txt"), "a@b.com\r\n");
    EXPECT_FALSE(fs::exists(exportFile));
    EXPECT_EQ(window.Messages(), (std::vector<Text>{FromUtf16(Utf8ToUtf16(
                                     "导出成功，请到 " + context.exportDirectory + " 查看"))}));
    // A path component that is a regular file makes it impossible to create the folder.
    context.exportDirectory = exportFile + "/below-a-file";
    PutFile(exportFile, "x");
    Export({"a@b.com"});
    EXPECT_EQ(window.Messages().back(), failed);
}

// A full disk: a small tmpfs mounted for the test (root only), filled up by the new content.
TEST_F(ExportTest, AFullDiskLeavesThePreviousFileByteForByte) {
    const std::string mountPoint = context.runDirectory + "/small";
    fs::create_directory(mountPoint);
    // The user check comes first, so mount is tried only as root; a mount refused to root also
    // skips the test.
    if (geteuid() != 0 || mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root; the full-disk case is not run";
    context.runDirectory = mountPoint;
    exportFile = mountPoint + "/邮箱QQ.txt";
    std::string old;
    for (int i = 0; i < 1000; ++i) old += "row" + std::to_string(i) + "@old.com\r\n";
    PutFile(exportFile, old);
    // Each row takes 42 bytes with its CR LF, 420,000 in all, far over the 64 KiB mount, while the
    // old content of 15,890 bytes fits.
    const std::vector<Text> rows(10000, "someone@a-rather-long-domain.example.com");
    Export(rows);
    const std::string before = ReadFile(exportFile);
    // Names are taken before the next export, so a temporary file left by the failed one would be
    // seen.
    const std::vector<std::string> names = Names(mountPoint);
    Export({"a@b.com"});  // the file system itself still works
    const std::string after = ReadFile(exportFile);
    // The files vanish with the mount, so everything checked below was read into variables first.
    umount2(mountPoint.c_str(), MNT_DETACH);

    EXPECT_EQ(window.Messages(), (std::vector<Text>{failed, done}));
    EXPECT_EQ(before, old);
    EXPECT_EQ(names, (std::vector<std::string>{"邮箱QQ.txt"}));
    EXPECT_EQ(after, "a@b.com\r\n");
}

TEST_F(ExportTest, WholeFileWriteCreatesTruncatesAndRefuses) {
    const std::string path = context.runDirectory + "/plain.bin";
    // The explicit length keeps the NUL and the b; built from the literal alone, the string would
    // end after a.
    EXPECT_TRUE(WriteWholeFile(path, std::string("a\0b", 3)));
    EXPECT_EQ(ReadFile(path), std::string("a\0b", 3));
    EXPECT_TRUE(WriteWholeFile(path, ""));
    EXPECT_EQ(fs::file_size(path), 0u);

    EXPECT_FALSE(WriteWholeFile("", "x"));
    EXPECT_FALSE(WriteWholeFile(context.runDirectory, "x"));
    fs::permissions(path, fs::perms::owner_read);
    EXPECT_FALSE(WriteWholeFile(path, "x"));
    // The size is still 0, so the refused write did not add its one byte.
    EXPECT_EQ(fs::file_size(path), 0u);
}

}  // namespace
}  // namespace qm
