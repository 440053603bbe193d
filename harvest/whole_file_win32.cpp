// WriteWholeFile on Windows' wide-character file calls: the UTF-8 path reaches the file system
// as UTF-16 (a narrow path would be read in the ANSI code page, and 邮箱QQ.txt would not be
// that name), the new file is flushed to the disk and moved over the old one with
// MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), which replaces it in one step
// and returns once the move is on the disk.
//
// What stands for the POSIX rules here: a read-only file (the read-only attribute, which Windows
// gives a file without write permission) is refused, as a file without any write bit is; a
// directory or a device is refused; a symbolic link is replaced by the file, its target never
// written; a replaced file keeps its hidden, system and archive attributes, as a replaced file on
// Linux keeps its permission bits. A file another program holds open without letting others
// delete it cannot be replaced: the write fails and the file stays as it was.
#include <windows.h>

#include <algorithm>
#include <random>
#include <string>

#include "harvest/export.h"
#include "harvest/whole_file.h"

namespace qm {

namespace {

constexpr DWORD kCarriedAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
constexpr DWORD kRefusedAttributes =
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_READONLY;
// Bytes one WriteFile call is given; a larger file takes more calls.
constexpr std::size_t kWriteChunk = std::size_t{1} << 30;

// What stands at the path now: nothing (INVALID_FILE_ATTRIBUTES in `attributes`), or its
// attributes. False when the path may not be replaced, or its folder does not exist.
bool MayReplace(const std::wstring& path, DWORD& attributes) {
    attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return true;
    return (attributes & kRefusedAttributes) == 0;
}

// A new file beside path under an unused name, hidden until it takes the path's place;
// INVALID_HANDLE_VALUE when the folder cannot take one.
HANDLE CreateSibling(const std::string& path, std::wstring& siblingPath) {
    std::random_device random;
    for (int attempt = 0; attempt < kSiblingNameAttempts; ++attempt) {
        siblingPath = SiblingPath(path, random()).wstring();
        const HANDLE file = CreateFileW(siblingPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

bool FillAndFlush(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto chunk = static_cast<DWORD>(std::min(bytes.size(), kWriteChunk));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return FlushFileBuffers(file) != 0;
}

}  // namespace

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
    if (path.empty()) return false;
    const std::wstring target = Utf8Path(path).wstring();
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    if (!MayReplace(target, attributes)) return false;
    std::wstring siblingPath;
    const HANDLE file = CreateSibling(path, siblingPath);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = FillAndFlush(file, bytes);
    if (!CloseHandle(file)) ok = false;
    const bool regular =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    const DWORD carried = regular ? attributes & kCarriedAttributes : 0;
    if (ok)
        ok =
            SetFileAttributesW(siblingPath.c_str(), carried != 0 ? carried : FILE_ATTRIBUTE_NORMAL);
    if (ok && !MoveFileExW(siblingPath.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        ok = false;
    if (!ok) (void)DeleteFileW(siblingPath.c_str());  // a failure leaves it for no one to see
    return ok;
}

}  // namespace qm
