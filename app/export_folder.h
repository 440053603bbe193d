// Where 导出 writes. An installed copy (one that runs from a folder the program is installed to,
// or from inside one) writes to the user's documents folder, whoever runs it: its folder is a
// system folder, which an administrator could write but must not. Any other copy (a build tree,
// an unpacked archive: the portable layout) writes beside itself when the user can make a file
// there, else to the documents folder.
//
// Paths here are UTF-8 (the export writes with them as they are: harvest/export.h), with the
// system's own separators ("\" on Windows, so messages show paths as Windows users read them).
#pragma once

#include <string>
#include <vector>

namespace qm {

// The folders an installed program runs from, as this build knows them. On Linux the bin folder
// of the install prefix it was configured with (`cmake --install`) and that of its Debian package;
// on Windows the program-files folders and the folder the installer recorded in the program's
// uninstall entry.
const std::vector<std::string>& InstalledProgramDirectories();

// The export folder for a program in runDirectory, without a trailing separator. runDirectory
// is an installed copy's when it is one of installedDirectories or lies inside one (links
// followed; on Windows, letter case ignored). The documents folder is only named here; the
// export makes it when missing. When the system names no documents folder, the run directory
// (the export then fails as it would there).
std::string ExportDirectory(
    const std::string& runDirectory,
    const std::vector<std::string>& installedDirectories = InstalledProgramDirectories());

}  // namespace qm
