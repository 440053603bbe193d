#include "app/export_folder.h"

#include <unistd.h>

#include <QFile>
#include <QStandardPaths>

namespace qm {

std::string ExportDirectory(const std::string& runDirectory) {
    if (access(runDirectory.c_str(), W_OK) == 0) return runDirectory;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) return runDirectory;
    return QFile::encodeName(documents).toStdString();
}

}  // namespace qm
