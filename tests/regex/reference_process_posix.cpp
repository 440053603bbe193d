// RunReference on posix_spawn: the input through a file as standard input, the output through a
// pipe.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "reference_process.h"

// Runs one child to its end per call: the whole input is on disk before the child starts, so the
// parent only has to read, and neither side can block the other with two full pipes. The output
// counts only after a normal exit with status 0.
extern char** environ;

namespace qm::test {

namespace {

std::optional<std::string> RunWithInputFile(const std::string& program, const std::string& script,
                                            const std::filesystem::path& input) {
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    // The child performs these actions in the order added, so the write end must become descriptor
    // 1 before the original is closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::string name = program, argument = script;
    char* argv[] = {name.data(), argument.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, name.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go before reading, or read would never return 0 and
    // the loop would hang.
    close(out[1]);

    std::string output;
    if (spawned == 0) {
        std::array<char, 65536> buf;
        for (ssize_t n; (n = read(out[0], buf.data(), buf.size())) != 0;) {
            if (n < 0) break;
            output.append(buf.data(), static_cast<std::size_t>(n));
        }
    }
    close(out[0]);
    int status = 0;
    // waitpid also reaps the child; a signal or nonzero status discards whatever was read.
    const bool exited = spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                        WEXITSTATUS(status) == 0;
    if (!exited) return std::nullopt;
    return output;
}

}  // namespace

std::optional<std::string> RunReference(const std::string& program, const std::string& script,
                                        const std::string& input) {
    const std::filesystem::path inputFile =
        std::filesystem::temp_directory_path() /
        ("qm_regex_diff_" + std::to_string(getpid()) + ".jsonl");
    // The temporary stream is destroyed at the semicolon, which flushes and closes the file before
    // the child opens it.
    std::ofstream(inputFile, std::ios::binary) << input;
    std::optional<std::string> output = RunWithInputFile(program, script, inputFile);
    std::filesystem::remove(inputFile);
    return output;
}

}  // namespace qm::test
