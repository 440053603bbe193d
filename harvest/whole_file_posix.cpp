// WriteWholeFile on POSIX calls: lstat, open(O_EXCL), fsync, rename, and fsync of the directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>

#include "harvest/export.h"
#include "harvest/whole_file.h"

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

// A new file beside path under an unused hidden name, created with the usual permissions
// (0666 less the umask); -1 when the directory cannot take one.
int CreateSibling(const std::string& path, std::string& siblingPath) {
    std::random_device random;
    for (int attempt = 0; attempt < kSiblingNameAttempts; ++attempt) {
        siblingPath = SiblingPath(path, random()).string();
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

}  // namespace qm
