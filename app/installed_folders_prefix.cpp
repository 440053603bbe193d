// The installed program's folders where the build is told them: the install prefix's and the
// Debian package's bin folders (app/CMakeLists.txt).
#include "app/export_folder.h"

namespace qm {

const std::vector<std::string>& InstalledProgramDirectories() {
    static const std::vector<std::string> directories{QM_INSTALL_BINDIR, QM_PACKAGE_BINDIR};
    return directories;
}

}  // namespace qm
