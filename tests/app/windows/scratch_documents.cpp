#include "../scratch_documents.h"

#include <windows.h>

#include <optional>
#include <string>

namespace qm::testing_support {

namespace {

// Where Windows keeps the user's own folders; "Personal" is the documents folder.
constexpr wchar_t kShellFolders[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr wchar_t kDocuments[] = L"Personal";

struct Value {
    DWORD type = REG_EXPAND_SZ;
    std::wstring text;
};

std::optional<Value> Read() {
    Value value;
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, kShellFolders, kDocuments,
                     RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &value.type, nullptr,
                     &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.text.resize(bytes / sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, kShellFolders, kDocuments,
                     RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &value.type,
                     value.text.data(), &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.text.resize(bytes / sizeof(wchar_t));
    while (!value.text.empty() && value.text.back() == L'\0') value.text.pop_back();
    return value;
}

void Write(const Value& value) {
    const auto bytes = static_cast<DWORD>((value.text.size() + 1) * sizeof(wchar_t));
    (void)RegSetKeyValueW(HKEY_CURRENT_USER, kShellFolders, kDocuments, value.type,
                          value.text.c_str(), bytes);
}

}  // namespace

struct ScratchDocuments::Saved {
    std::optional<Value> documents;
};

ScratchDocuments::ScratchDocuments(const std::filesystem::path& home)
    : saved_(std::make_unique<Saved>(Saved{Read()})) {
    Write({REG_SZ, (home / L"Documents").make_preferred().wstring()});
}

ScratchDocuments::~ScratchDocuments() {
    if (saved_->documents) {
        Write(*saved_->documents);
    } else {
        (void)RegDeleteKeyValueW(HKEY_CURRENT_USER, kShellFolders, kDocuments);
    }
}

}  // namespace qm::testing_support
