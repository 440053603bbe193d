// 导出: ExportResults and the whole-file write.
#include "harvest/export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <random>

#include "harvest/user_texts.h"
#include "text/codepage.h"

namespace qm {

namespace {

// What stands at the path now: nothing (nullopt in `mode`), or its lstat mode. False when the
// path may not be replaced: not a regular file or a link, or a file without any write bit.
bool MayReplace(const std::string& path, std::optional<mode_t>& mode) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) return errno == ENOENT;
    mode = status.st_mode;
    if (S_ISLNK(status.st_mode)) return true;
    return S_ISREG(status.st_mode) && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Names tried for the temporary file before the export gives up. Each name carries 32 random
// bits, so by chance alone even a second try is rare; the bound keeps the loop short in a
// folder where something else keeps taking such names.
constexpr int kSiblingNameAttempts = 16;

// A new file beside path under an unused hidden name, created with the usual permissions
// (0666 less the umask); -1 when the directory cannot take one.
int CreateSibling(const std::string& path, std::string& siblingPath) {
    std::random_device random;
    for (int attempt = 0; attempt < kSiblingNameAttempts; ++attempt) {
        const std::filesystem::path target(path);
        siblingPath = (target.parent_path() /
                       ("." + target.filename().string() + "." + std::to_string(random()) + ".tmp"))
                          .string();
        const int fd = open(siblingPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Writes the whole file at fd and flushes it to the disk; a replaced regular file's permission
// bits carry over.
bool FillAndFlush(int fd, std::string_view bytes, std::optional<mode_t> replacedMode) {
    if (replacedMode && S_ISREG(*replacedMode) && fchmod(fd, *replacedMode & 07777) != 0)
        return false;
    return WriteAll(fd, bytes) && fsync(fd) == 0;
}

// The rename itself reaches the disk with the directory; a failure here leaves the new file in
// place, so it does not make the export fail.
void FlushDirectoryOf(const std::string& path) {
    const std::string directory = std::filesystem::path(path).parent_path().string();
    const int fd =
        open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
    std::optional<mode_t> mode;
    if (path.empty() || !MayReplace(path, mode)) return false;
    std::string siblingPath;
    const int fd = CreateSibling(path, siblingPath);
    if (fd < 0) return false;
    bool ok = FillAndFlush(fd, bytes, mode);
    if (close(fd) != 0) ok = false;
    if (ok && rename(siblingPath.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        unlink(siblingPath.c_str());
        return false;
    }
    FlushDirectoryOf(path);
    return true;
}

namespace {

// The success message: the program's own directory, or the folder the file went to instead.
Text ExportDoneMessage(const HarvestContext& context, const std::string& directory) {
    if (directory == context.runDirectory) return Text(texts::kExportDone);
    return Text(texts::kExportDoneInPrefix) + FromUtf16(Utf8ToUtf16(directory)) +
           Text(texts::kExportDoneInSuffix);
}

}  // namespace

void ExportResults(HarvestContext& context) {
    // One consistent picture of the list, each row followed by CR LF, as the list holds it.
    const Text content = context.results.JoinedRows("\r\n");
    const std::string directory =
        context.exportDirectory.empty() ? context.runDirectory : context.exportDirectory;
    std::error_code ignored;  // a folder that cannot be made shows as a failed write
    if (directory != context.runDirectory) std::filesystem::create_directories(directory, ignored);
    const bool written = WriteWholeFile(directory + "/" + std::string(kExportFileName), content);
    context.window.ShowMessage(written ? ExportDoneMessage(context, directory)
                                       : Text(texts::kExportFailed));
}

}  // namespace qm
