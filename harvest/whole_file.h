// What the systems' whole-file writes (WriteWholeFile in export.h) share: the path type the
// file system reads a UTF-8 path as, and the name of the new file written beside the old one.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qm {

// The file system's path for a UTF-8 one: as it is on Linux, as UTF-16 on Windows (a narrow
// string there would be read in the ANSI code page).
inline std::filesystem::path Utf8Path(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Names tried for the new file before the write gives up. Each name carries 32 random bits, so
// by chance alone even a second try is rare; the bound keeps the loop short in a folder where
// something else keeps taking such names.
inline constexpr int kSiblingNameAttempts = 16;

// The new file beside the file at path, under a hidden name made with the random number.
inline std::filesystem::path SiblingPath(std::string_view path, unsigned number) {
    const std::filesystem::path target = Utf8Path(path);
    std::filesystem::path name = ".";
    name += target.filename();
    name += "." + std::to_string(number) + ".tmp";
    return target.parent_path() / name;
}

}  // namespace qm
