/*
 * Chooses the export folder by comparing the run directory with the installed folders, then
 * testing write permission, and falling back to the documents folder. It creates nothing.
 */
#include "app/export_folder.h"

#include <unistd.h>

#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace qm {

namespace {

// The same folder, reached by any path; false when either does not exist.
bool SameFolder(const std::string& a, const std::string& b) {
    // The error_code overload turns a missing folder into false instead of an exception.
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

}  // namespace

const std::vector<std::string>& InstalledProgramDirectories() {
    static const std::vector<std::string> directories{QM_INSTALL_BINDIR, QM_PACKAGE_BINDIR};
    return directories;
}

std::string ExportDirectory(const std::string& runDirectory,
                            const std::vector<std::string>& installedDirectories) {
    const bool installed =
        std::any_of(installedDirectories.begin(), installedDirectories.end(),
                    [&](const std::string& folder) { return SameFolder(runDirectory, folder); });
    // Write permission alone cannot decide: access normally succeeds for root even on system
    // folders, so an installed copy is ruled out separately.
    if (!installed && access(runDirectory.c_str(), W_OK) == 0) return runDirectory;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) return runDirectory;
    return QFile::encodeName(documents).toStdString();
}

}  // namespace qm
