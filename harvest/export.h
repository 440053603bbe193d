// 导出: writing the result list to a file the user can reach.
#pragma once

#include <string>
#include <string_view>

#include "harvest/harvest_context.h"

namespace qm {

// The export file's name as the file system spells it (UTF-8): 邮箱QQ.txt.
inline constexpr std::string_view kExportFileName = "\xE9\x82\xAE\xE7\xAE\xB1QQ.txt";

// Replaces the file at path with the bytes, whole or not at all: they are written to a new file
// beside it, flushed to the disk, and that file is renamed over path. On any failure (the path
// is empty, the directory cannot be written, the disk is full, an I/O error) the file that was
// there stays byte for byte and no new file is left behind. Refused at once when path names
// something other than a regular file or a symbolic link (a directory, a FIFO, a device), and
// when it names a file without any write permission bit, even for a user whom the system would
// let write it anyway (root). A symbolic link is replaced by the file; its target is never
// written. A replaced file keeps its permission bits.
bool WriteWholeFile(const std::string& path, std::string_view bytes);

// The click handler of 导出, run on the window's thread: writes every row, each followed by CR
// LF, to kExportFileName in the context's export directory and tells the user how that went.
void ExportResults(HarvestContext& context);

}  // namespace qm
