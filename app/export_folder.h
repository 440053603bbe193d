// Where 导出 writes: beside the program when the user can write its folder (the portable
// layout), else in the user's documents folder (an installed program lives where the user
// cannot write).
#pragma once

#include <string>

namespace qm {

// The export folder for a program in runDirectory, in the file system's encoding, without a
// trailing separator. The documents folder is only named here; the export makes it when
// missing. When the system names no documents folder, the run directory (the export then fails
// as it would there).
std::string ExportDirectory(const std::string& runDirectory);

}  // namespace qm
