// The program's fixed texts, as code page 936 bytes (the UTF-8 form is in each comment).
#pragma once

#include <string_view>

namespace qm::texts {

// Status texts of the harvest jobs.
inline constexpr std::string_view kHarvesting = "\xD5\xFD\xD4\xDA\xB2\xC9\xBC\xAF";  // 正在采集
inline constexpr std::string_view kPagePrefix = "\xB2\xC9\xBC\xAF\xB5\xDA";          // 采集第
inline constexpr std::string_view kPageSuffix = "\xD2\xB3";                          // 页
inline constexpr std::string_view kHarvested = "\xD2\xD1\xB2\xC9\xBC\xAF\xA3\xBA";   // 已采集：
// Behind the final count when pages got no response: "（" + M + "页打开失败）".
inline constexpr std::string_view kFailedPagesPrefix = "\xA3\xA8";  // （
inline constexpr std::string_view kFailedPagesSuffix =
    "\xD2\xB3\xB4\xF2\xBF\xAA\xCA\xA7\xB0\xDC\xA3\xA9";  // 页打开失败）

// Status texts of the duplicate removal.
inline constexpr std::string_view kRemoving =
    "\xD5\xFD\xD4\xDA\xC8\xA5\xD6\xD8\xB8\xB4";                             // 正在去重复
inline constexpr std::string_view kRemaining = "\xCA\xA3\xD3\xDA\xA3\xBA";  // 剩于：

// Messages of the export.
inline constexpr std::string_view kExportDone =  // 导出成功，请到本软件同一目录查看
    "\xB5\xBC\xB3\xF6\xB3\xC9\xB9\xA6\xA3\xAC\xC7\xEB\xB5\xBD\xB1\xBE"
    "\xC8\xED\xBC\xFE\xCD\xAC\xD2\xBB\xC4\xBF\xC2\xBC\xB2\xE9\xBF\xB4";
// 导出成功，请到 <folder> 查看: the export went to a folder of the user's own.
inline constexpr std::string_view kExportDoneInPrefix =  // "导出成功，请到 "
    "\xB5\xBC\xB3\xF6\xB3\xC9\xB9\xA6\xA3\xAC\xC7\xEB\xB5\xBD ";
inline constexpr std::string_view kExportDoneInSuffix = " \xB2\xE9\xBF\xB4";           // " 查看"
inline constexpr std::string_view kExportFailed = "\xB5\xBC\xB3\xF6\xCA\xA7\xB0\xDC";  // 导出失败

}  // namespace qm::texts
