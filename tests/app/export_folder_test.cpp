// The export folder: an installed copy's is the user's documents folder, whoever runs it; any
// other copy's is beside the program when the user can write there, else the documents folder.
// The last case runs as a user who cannot write the program's folder: the test program copies
// itself into a folder only root can write and starts that copy as "nobody" with HOME set to a
// scratch folder; the copy exports and exits before any test runs.
#include "app/export_folder.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "harvest/export.h"
#include "harvest/user_texts.h"
#include "support/fake_window.h"
#include "support/test_server.h"
#include "text/codepage.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

constexpr const char* kChildVariable = "QM_TEST_EXPORT_AS_USER";

// The copy's part: works out the folder as the product does and exports one row. Exit status 0
// when the folder and the message are the expected ones.
int ExportAsUser() {
    const std::string runDirectory = fs::read_symlink("/proc/self/exe").parent_path().string();
    const std::string documents = std::string(std::getenv("HOME")) + "/Documents";
    FakeWindow window;
    ResultList results;
    HarvestContext context{.window = window,
                           .results = results,
                           .runDirectory = runDirectory,
                           .exportDirectory = ExportDirectory(runDirectory)};
    results.AppendRow("a@b.com");
    ExportResults(context);
    const Text expected = FromUtf16(Utf8ToUtf16("导出成功，请到 " + documents + " 查看"));
    std::fprintf(stderr, "export folder %s\n", context.exportDirectory.c_str());
    if (context.exportDirectory != documents) return 1;
    return window.Messages() == std::vector<Text>{expected} ? 0 : 2;
}

[[maybe_unused]] const int kChildRun = [] {
    if (std::getenv(kChildVariable) != nullptr) std::_Exit(ExportAsUser());
    return 0;
}();

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Points HOME at a scratch folder (and the XDG settings, which could name another documents
// folder, away) while it lives: the documents folder is then <home>/Documents.
class ScratchHome {
  public:
    explicit ScratchHome(const fs::path& home) {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
        }
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
    }
    ~ScratchHome() {
        unsetenv("XDG_CONFIG_HOME");
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

  private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

// The folder of an installed copy is recognised by what it is, not by how the program was
// started, and the user being able to write it (as root always can) changes nothing.
TEST(ExportFolder, AnInstalledCopyExportsToDocumentsAnyOtherBesideItselfWhenItCan) {
    test::TempDir scratch;
    const fs::path installed = scratch.Path() / "prefix" / "bin";
    const fs::path portable = scratch.Path() / "unpacked";
    const fs::path link = scratch.Path() / "link-to-bin";
    fs::create_directories(installed);
    fs::create_directories(portable);
    fs::create_directory_symlink(installed, link);
    ScratchHome home(scratch.Path() / "home");
    const std::string documents = (scratch.Path() / "home" / "Documents").string();
    const std::vector<std::string> installedFolders{"/no/such/prefix/bin", installed.string()};
    ASSERT_EQ(access(installed.c_str(), W_OK), 0);

    const struct {
        const char* what;
        fs::path run;
        std::string expected;
    } cases[] = {
        {"the installed folder", installed, documents},
        {"the installed folder by a symbolic link", link, documents},
        {"the installed folder with a trailing separator", installed / "", documents},
        {"a copy anywhere else", portable, portable.string()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExportDirectory(c.run.string(), installedFolders), c.expected) << c.what;
    }
}

// The reported case: the program installed from the Debian package, in /usr/bin, started by
// root, wrote its export into /usr/bin.
TEST(ExportFolder, TheProgramInstalledByThePackageExportsToDocuments) {
    test::TempDir scratch;
    ScratchHome home(scratch.Path());
    EXPECT_EQ(ExportDirectory("/usr/bin"), (scratch.Path() / "Documents").string());
}

TEST(ExportFolder, AUserWhoCannotWriteTheProgramFolderExportsToDocuments) {
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || nobody == nullptr)
        GTEST_SKIP() << "needs root to run a copy of the test as nobody; not run";
    test::TempDir scratch;
    const fs::path programFolder = scratch.Path() / "bin";
    const fs::path home = scratch.Path() / "home";
    fs::create_directories(programFolder);
    fs::create_directories(home);
    fs::permissions(scratch.Path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    ASSERT_EQ(chown(home.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    const fs::path program = programFolder / "export_folder_test";
    fs::copy_file("/proc/self/exe", program);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
            setuid(nobody->pw_uid) != 0)
            std::_Exit(126);
        const std::string homeVariable = "HOME=" + home.string();
        const std::string childVariable = std::string(kChildVariable) + "=1";
        char* const environment[] = {const_cast<char*>(homeVariable.c_str()),
                                     const_cast<char*>(childVariable.c_str()), nullptr};
        execle(program.c_str(), program.c_str(), nullptr, environment);
        std::_Exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: wrong folder, 2: wrong message, 126/127: not started";
    EXPECT_EQ(ReadFile(home / "Documents" / "邮箱QQ.txt"), "a@b.com\r\n");
    EXPECT_FALSE(fs::exists(programFolder / "邮箱QQ.txt"));
}

}  // namespace
}  // namespace qm
