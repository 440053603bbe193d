// 导出: writing the result list to a file in the run directory.
#pragma once

#include <string>
#include <string_view>

namespace qm {

// The export file's name as the file system spells it (UTF-8): 邮箱QQ.txt.
inline constexpr std::string_view kExportFileName = "\xE9\x82\xAE\xE7\xAE\xB1QQ.txt";

// Creates the file, or empties an existing one, writes the bytes (nothing when there are none)
// and closes it. Fails, writing nothing, when the path is empty, when the file cannot be created
// or opened for writing, or when a write fails. An existing file without any write permission
// bit counts as read-only and is left untouched, even for a user whom the system would let
// write it anyway (root).
bool WriteWholeFile(const std::string& path, std::string_view bytes);

}  // namespace qm
