// 导出: ExportResults and the whole-file write.
#include "harvest/export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "harvest/harvest.h"
#include "harvest/texts.h"

namespace qm {

namespace {

bool IsReadOnlyFile(const std::string& path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) return false;  // missing: it will be created
    return S_ISREG(status.st_mode) && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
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

}  // namespace

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
    if (path.empty() || IsReadOnlyFile(path)) return false;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes);
    if (!ok) {
        // Leave no partial content behind; the write has failed either way.
        const int ignored = ftruncate(fd, 0);
        (void)ignored;
    }
    if (close(fd) != 0) ok = false;
    return ok;
}

void ExportResults(HarvestContext& context) {
    // One consistent picture of the list, each row followed by CR LF, as the list holds it.
    const Text content = context.results.JoinedRows("\r\n");
    const std::string path = context.runDirectory + "/" + std::string(kExportFileName);
    const bool written = WriteWholeFile(path, content);
    context.window.ShowMessage(Text(written ? texts::kExportDone : texts::kExportFailed));
}

}  // namespace qm
