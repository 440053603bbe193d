// The export folder: an installed copy's is the user's documents folder, whoever runs it; any
// other copy's is beside the program when the user can write there, else the documents folder.
// Paths are UTF-8 throughout, Chinese folder names included. The last case runs as a user who
// cannot write the program's folder: on Linux the test program copies itself into a folder only
// root can write and starts that copy as "nobody" with HOME set to a scratch folder; the copy
// exports and exits before any test runs.
#include "app/export_folder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "harvest/export.h"
#include "harvest/user_texts.h"
#include "qm_platform.h"
#include "scratch_documents.h"
#include "support/fake_window.h"
#include "support/test_server.h"
#include "text/codepage.h"

#if HAVE_FORK
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace qm {
namespace {

namespace fs = std::filesystem;

// A path as the program names folders: UTF-8, the system's own separators.
std::string Utf8(const fs::path& path) {
    const std::u8string utf8 = fs::path(path).make_preferred().u8string();
    return std::string(utf8.begin(), utf8.end());
}

// The folder of an installed copy is recognised by what it is, not by how the program was
// started, and the user being able to write it (as an administrator always can) changes nothing.
TEST(ExportFolder, AnInstalledCopyExportsToDocumentsAnyOtherBesideItselfWhenItCan) {
    test::TempDir scratch;
    const fs::path installed = scratch.Path() / "prefix" / "bin";
    const fs::path inside = installed / "Quillmarsh";
    const fs::path portable = scratch.Path() / u8"解压 Ω";
    const fs::path link = scratch.Path() / "link-to-bin";
    fs::create_directories(inside);
    fs::create_directories(portable);
    std::error_code linkError;
    fs::create_directory_symlink(installed, link, linkError);
    const fs::path home = scratch.Path() / u8"用户 张三";
    testing_support::ScratchDocuments documentsFolder(home);
    const std::string documents = Utf8(home / "Documents");
    const std::vector<std::string> installedFolders{Utf8(scratch.Path() / "no-such-prefix"),
                                                    Utf8(installed)};

    const struct {
        const char* what;
        fs::path run;
        std::string expected;
    } cases[] = {
        {"the installed folder", installed, documents},
        {"the installed folder with a trailing separator", installed / "", documents},
        {"a folder inside the installed folder", inside, documents},
        {"a copy anywhere else", portable, Utf8(portable)},
        {"a run directory that is gone", scratch.Path() / "gone", documents},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExportDirectory(Utf8(c.run), installedFolders), c.expected) << c.what;
    }
    if (linkError) {
        std::printf("not run: the installed folder by a symbolic link (%s)\n",
                    linkError.message().c_str());
    } else {
        EXPECT_EQ(ExportDirectory(Utf8(link), installedFolders), documents) << "by a link";
    }
}

// The reported case: the program installed from the Debian package, in /usr/bin, started by
// root, wrote its export into /usr/bin. Every folder this build knows the program is installed
// to (on Windows the program-files folders) exports to the documents folder.
TEST(ExportFolder, TheFoldersTheProgramIsInstalledToExportToDocuments) {
    test::TempDir scratch;
    testing_support::ScratchDocuments documentsFolder(scratch.Path());
    const std::string documents = Utf8(scratch.Path() / "Documents");
    int existing = 0;
    for (const std::string& folder : InstalledProgramDirectories()) {
        if (!QDir(QString::fromStdString(folder)).exists()) continue;
        ++existing;
        EXPECT_EQ(ExportDirectory(folder), documents) << folder;
    }
    EXPECT_GT(existing, 0) << "none of the installed folders exists here";
}

#if HAVE_FORK
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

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

// Runs a copy of this program as nobody from programFolder, HOME at home; its exit status.
int RunCopyAsNobody(const passwd& nobody, const fs::path& programFolder, const fs::path& home) {
    const fs::path program = programFolder / "export_folder_test";
    fs::copy_file("/proc/self/exe", program);
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(nobody.pw_gid) != 0 || setuid(nobody.pw_uid) != 0)
            std::_Exit(126);
        const std::string homeVariable = "HOME=" + home.string();
        const std::string childVariable = std::string(kChildVariable) + "=1";
        char* const environment[] = {const_cast<char*>(homeVariable.c_str()),
                                     const_cast<char*>(childVariable.c_str()), nullptr};
        execle(program.c_str(), program.c_str(), nullptr, environment);
        std::_Exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}
#endif

TEST(ExportFolder, AUserWhoCannotWriteTheProgramFolderExportsToDocuments) {
#if HAVE_FORK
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

    EXPECT_EQ(RunCopyAsNobody(*nobody, programFolder, home), 0)
        << "1: wrong folder, 2: wrong message, 126/127: not started, -1: did not end";
    EXPECT_EQ(ReadFile(home / "Documents" / "邮箱QQ.txt"), "a@b.com\r\n");
    EXPECT_FALSE(fs::exists(programFolder / "邮箱QQ.txt"));
#else
    // The case "a run directory that is gone" above takes the same way (no file can be made
    // there). A folder that denies its user while the test runs is not to be had here.
    GTEST_SKIP() << "no second user to run as: Windows decides by access lists, which wine does "
                    "not keep (it runs every program with its own user's rights)";
#endif
}

}  // namespace
}  // namespace qm
