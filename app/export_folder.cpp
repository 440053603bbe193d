#include "app/export_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryFile>

namespace qm {

namespace {

// Whether folder is one of the installed folders or lies inside one. QFileInfo compares entries
// as the file system does: links followed, and letter case ignored where the system ignores it.
bool IsInstalledCopy(const QString& folder, const std::vector<std::string>& installedDirectories) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty()) return false;  // no such folder
    QDir walk(canonical);
    do {
        const QFileInfo here(walk.path());
        for (const std::string& installed : installedDirectories) {
            if (here == QFileInfo(QString::fromStdString(installed))) return true;
        }
    } while (walk.cdUp());
    return false;
}

// Whether the user can make a file in folder, found by making one (removed at once). Permission
// bits alone do not tell on every system: Windows decides by the folder's access control list.
bool UserCanWriteIn(const QString& folder) {
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".quillmarsh-probe-XXXXXX")));
    return probe.open();
}

}  // namespace

std::string ExportDirectory(const std::string& runDirectory,
                            const std::vector<std::string>& installedDirectories) {
    const QString run = QString::fromStdString(runDirectory);
    if (!IsInstalledCopy(run, installedDirectories) && UserCanWriteIn(run)) return runDirectory;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) return runDirectory;
    return QDir::toNativeSeparators(documents).toStdString();
}

}  // namespace qm
