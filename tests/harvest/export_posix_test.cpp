// 导出 on POSIX systems: a FIFO where the file would be, permission bits carried over, and a full
// disk (a small tmpfs, mounted when the test runs as root).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "export_fixture.h"

namespace qm::test {
namespace {

// A FIFO must not block the window: with a reader kept open, writing into it would even
// succeed, so the refusal is seen as a message and not only as a hang.
TEST_F(ExportTest, AFifoIsRefusedAtOnceAndStaysAFifo) {
    ASSERT_EQ(mkfifo(exportFile.c_str(), 0666), 0);
    const int reader = open(exportFile.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    Export({"a@b.com"});
    char byte;
    EXPECT_LE(read(reader, &byte, 1), 0);  // nothing was written into it
    close(reader);
    EXPECT_EQ(window.Messages(), (std::vector<Text>{failed}));
    EXPECT_TRUE(fs::is_fifo(Utf8Path(exportFile)));
    EXPECT_EQ(Names(context.runDirectory), (std::vector<std::string>{"邮箱QQ.txt"}));
}

TEST_F(ExportTest, AReplacedFileKeepsItsPermissionsAndNoTemporaryFileStays) {
    PutFile(exportFile, "old\r\n");
    fs::permissions(Utf8Path(exportFile), fs::perms::owner_read | fs::perms::owner_write);
    Export({"new@a.com"});
    EXPECT_EQ(ReadFile(exportFile), "new@a.com\r\n");
    EXPECT_EQ(fs::status(Utf8Path(exportFile)).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Names(context.runDirectory), (std::vector<std::string>{"邮箱QQ.txt"}));
}

// A full disk: a small tmpfs mounted for the test (root only), filled up by the new content.
TEST_F(ExportTest, AFullDiskLeavesThePreviousFileByteForByte) {
    const std::string mountPoint = context.runDirectory + "/small";
    fs::create_directory(mountPoint);
    if (geteuid() != 0 || mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root; the full-disk case is not run";
    context.runDirectory = mountPoint;
    exportFile = mountPoint + "/邮箱QQ.txt";
    std::string old;
    for (int i = 0; i < 1000; ++i) old += "row" + std::to_string(i) + "@old.com\r\n";
    PutFile(exportFile, old);
    const std::vector<Text> rows(10000, "someone@a-rather-long-domain.example.com");
    Export(rows);
    const std::string before = ReadFile(exportFile);
    const std::vector<std::string> names = Names(mountPoint);
    Export({"a@b.com"});  // the file system itself still works
    const std::string after = ReadFile(exportFile);
    umount2(mountPoint.c_str(), MNT_DETACH);

    EXPECT_EQ(window.Messages(), (std::vector<Text>{failed, done}));
    EXPECT_EQ(before, old);
    EXPECT_EQ(names, (std::vector<std::string>{"邮箱QQ.txt"}));
    EXPECT_EQ(after, "a@b.com\r\n");
}

}  // namespace
}  // namespace qm::test
