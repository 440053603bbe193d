// host_system.h on Linux: the C library's environment, the process's entries in /proc.
#include <cstdlib>
#include <filesystem>
#include <iterator>

#include "support/host_system.h"

namespace qm::test {

namespace {

int EntriesOf(const char* folder) {
    const std::filesystem::directory_iterator entries(folder);
    return static_cast<int>(std::distance(begin(entries), end(entries)));
}

}  // namespace

void PutEnvironment(const char* name, const char* value) { ::setenv(name, value, 1); }
void RemoveFromEnvironment(const char* name) { ::unsetenv(name); }

bool RunsUnderWine() { return false; }

int ThreadCount() { return EntriesOf("/proc/self/task"); }
int OpenDescriptorCount() { return EntriesOf("/proc/self/fd"); }

}  // namespace qm::test
