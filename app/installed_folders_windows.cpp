// The installed program's folders on Windows: the program-files folders, where only an
// administrator may write, and the folder the installer recorded (InstallLocation in the
// program's uninstall entry), wherever the user chose to install.
#include <shlobj.h>
#include <windows.h>

#include <QDir>
#include <QSettings>
#include <QString>

#include "app/export_folder.h"

namespace qm {

namespace {

std::string KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::string folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path))) {
        folder = QDir::toNativeSeparators(QString::fromWCharArray(path)).toStdString();
    }
    CoTaskMemFree(path);  // also when the call failed
    return folder;
}

std::string RecordedInstallFolder() {
    // A 64-bit program reads the 64-bit registry, which the installer writes to.
    const QSettings entry(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\"
                                         "CurrentVersion\\Uninstall\\" QM_UNINSTALL_KEY),
                          QSettings::NativeFormat);
    return entry.value(QStringLiteral("InstallLocation")).toString().toStdString();
}

}  // namespace

const std::vector<std::string>& InstalledProgramDirectories() {
    static const std::vector<std::string> directories = [] {
        std::vector<std::string> found;
        for (std::string folder :
             {KnownFolder(FOLDERID_ProgramFiles), KnownFolder(FOLDERID_ProgramFilesX86),
              RecordedInstallFolder()}) {
            if (!folder.empty()) found.push_back(std::move(folder));
        }
        return found;
    }();
    return directories;
}

}  // namespace qm
