// The reference engine runs as a process of its own, a script given to a program (nodejs), and
// answers the input it is handed. On POSIX systems its standard input and output carry them
// (reference_process_posix.cpp). On Windows a connection to 127.0.0.1 does
// (reference_process_win32.cpp): the test listens and the script connects, which works the same
// for a Windows nodejs and, under wine, for the nodejs of the Linux side, which wine starts but
// gives no standard output to read and no end to wait for.
#pragma once

#include <optional>
#include <string>

namespace qm::test {

// The script's whole output for the input, or nothing when it could not be started or did not
// answer.
std::optional<std::string> RunReference(const std::string& program, const std::string& script,
                                        const std::string& input);

}  // namespace qm::test
