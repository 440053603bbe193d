// The export tests' fixture: a fresh folder under the system's temporary folder as the run
// directory, and the files in it read and written by their UTF-8 paths (harvest/whole_file.h
// says how such a path reaches the file system).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "harvest/export.h"
#include "harvest/user_texts.h"
#include "harvest/whole_file.h"
#include "support/fake_window.h"

namespace qm::test {

namespace fs = std::filesystem;

inline std::string Utf8Of(const fs::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(Utf8Path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void PutFile(const std::string& path, const std::string& bytes) {
    std::ofstream(Utf8Path(path), std::ios::binary) << bytes;
}

// Every name in a folder, hidden ones included, in UTF-8.
inline std::vector<std::string> Names(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Utf8Path(directory)))
        names.push_back(Utf8Of(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

class ExportTest : public testing::Test {
  protected:
    void SetUp() override {
        const fs::path folder =
            fs::temp_directory_path() / ("qm-export-" + std::to_string(std::random_device()()));
        ASSERT_TRUE(fs::create_directory(folder));
        root = Utf8Of(folder);
        context.runDirectory = root;
        // The name as a user sees it in the folder.
        exportFile = context.runDirectory + "/邮箱QQ.txt";
    }
    void TearDown() override {
        std::error_code ignored;
        // Files a test made read-only could not be removed on Windows.
        for (const auto& entry : fs::recursive_directory_iterator(Utf8Path(root), ignored))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(Utf8Path(root), ignored);
    }
    void Export(const std::vector<Text>& rows) {
        results.DeleteAllRows();
        for (const Text& row : rows) results.AppendRow(row);
        ExportResults(context);
    }

    std::string root;  // the fresh folder, removed after the test
    FakeWindow window;
    ResultList results;
    HarvestContext context{window, results, ""};
    std::string exportFile;
    const Text done{texts::kExportDone};
    const Text failed{texts::kExportFailed};
};

}  // namespace qm::test
