// 导出: ExportResults. The whole-file write is the system's own (whole_file_posix.cpp,
// whole_file_win32.cpp).
#include "harvest/export.h"

#include <filesystem>

#include "harvest/user_texts.h"
#include "harvest/whole_file.h"
#include "text/codepage.h"

namespace qm {

namespace {

// The success message: the program's own directory, or the folder the file went to instead.
Text ExportDoneMessage(const HarvestContext& context, const std::string& directory) {
    if (directory == context.runDirectory) return Text(texts::kExportDone);
    return Text(texts::kExportDoneInPrefix) + FromUtf16(Utf8ToUtf16(directory)) +
           Text(texts::kExportDoneInSuffix);
}

}  // namespace

void ExportResults(HarvestContext& context) {
    // One consistent picture of the list, each row followed by CR LF, as the list holds it.
    const Text content = context.results.JoinedRows("\r\n");
    const std::string directory =
        context.exportDirectory.empty() ? context.runDirectory : context.exportDirectory;
    std::error_code ignored;  // a folder that cannot be made shows as a failed write
    if (directory != context.runDirectory)
        std::filesystem::create_directories(Utf8Path(directory), ignored);
    const bool written = WriteWholeFile(directory + "/" + std::string(kExportFileName), content);
    context.window.ShowMessage(written ? ExportDoneMessage(context, directory)
                                       : Text(texts::kExportFailed));
}

}  // namespace qm
