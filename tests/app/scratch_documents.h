// Makes <home>/Documents the user's documents folder, as the system names it to the program,
// while it lives: on Linux through HOME (the XDG settings, which could name another folder, are
// put out of the way), on Windows through the documents entry of the user's shell folders in the
// registry. The folder itself is not made.
#pragma once

#include <filesystem>
#include <memory>

namespace qm::testing_support {

class ScratchDocuments {
  public:
    explicit ScratchDocuments(const std::filesystem::path& home);
    ~ScratchDocuments();
    ScratchDocuments(const ScratchDocuments&) = delete;
    ScratchDocuments& operator=(const ScratchDocuments&) = delete;

  private:
    struct Saved;  // what was there before, put back at the end
    std::unique_ptr<Saved> saved_;
};

}  // namespace qm::testing_support
