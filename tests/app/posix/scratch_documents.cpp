#include "../scratch_documents.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace qm::testing_support {

struct ScratchDocuments::Saved {
    std::vector<std::pair<std::string, std::string>> variables;
};

ScratchDocuments::ScratchDocuments(const std::filesystem::path& home)
    : saved_(std::make_unique<Saved>()) {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
        if (const char* value = std::getenv(name)) saved_->variables.emplace_back(name, value);
    }
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
}

ScratchDocuments::~ScratchDocuments() {
    unsetenv("XDG_CONFIG_HOME");
    for (const auto& [name, value] : saved_->variables) setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace qm::testing_support
