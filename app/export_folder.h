// Where 导出 writes. An installed copy (one that runs from the folder it was installed to) writes
// to the user's documents folder, whoever runs it: its folder is a system folder, which root
// could write but must not. Any other copy (a build tree, an unpacked archive: the portable
// layout) writes beside itself when the user can write there, else to the documents folder.
#pragma once

#include <string>
#include <vector>

namespace qm {

// The folders an installed program runs from, as this build knows them: the bin folder of the
// install prefix it was configured with (`cmake --install`) and that of its Debian package.
const std::vector<std::string>& InstalledProgramDirectories();

// The export folder for a program in runDirectory, in the file system's encoding, without a
// trailing separator. runDirectory is an installed copy's when it is the same folder as one of
// installedDirectories (symbolic links followed). The documents folder is only named here; the
// export makes it when missing. When the system names no documents folder, the run directory
// (the export then fails as it would there).
std::string ExportDirectory(
    const std::string& runDirectory,
    const std::vector<std::string>& installedDirectories = InstalledProgramDirectories());

}  // namespace qm
