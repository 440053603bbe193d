// RunReference on Winsock and CreateProcessW: the test listens on 127.0.0.1, starts the script
// with the port, accepts its connection, sends the input, ends its side, and reads the answers
// until the script closes the connection.
#include <winsock2.h>  // before any other Windows header; it brings windows.h
#include <ws2tcpip.h>

#include <array>
#include <filesystem>

#include "reference_process.h"

namespace qm::test {

namespace {

// How long the script may take to connect: starting nodejs under wine on a busy machine.
constexpr int kConnectSeconds = 60;

// Owns a socket; closes it once.
class Socket {
  public:
    explicit Socket(SOCKET s = INVALID_SOCKET) : s_(s) {}
    ~Socket() {
        if (s_ != INVALID_SOCKET) closesocket(s_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    SOCKET Get() const { return s_; }

  private:
    SOCKET s_;
};

// A socket listening on 127.0.0.1 at a port the system chose, and that port; 0 on failure.
int Listen(const Socket& listener) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener.Get(), 1) != 0 ||
        getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

// Starts program with the script and the port; the process runs on its own.
bool Start(const std::string& program, const std::string& script, int port) {
    // Windows' separators: wine starts a program of the Linux side only by such a path.
    const std::wstring path = std::filesystem::path(program).make_preferred().wstring();
    std::wstring commandLine = L"\"" + path + L"\" \"" + std::filesystem::path(script).wstring() +
                               L"\" " + std::to_wstring(port);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        return false;
    if (process.hProcess != nullptr) CloseHandle(process.hProcess);
    if (process.hThread != nullptr) CloseHandle(process.hThread);
    return true;
}

// The connection the script makes, or INVALID_SOCKET when none comes in time.
SOCKET AcceptInTime(const Socket& listener) {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(listener.Get(), &ready);
    timeval wait{kConnectSeconds, 0};
    if (select(0, &ready, nullptr, nullptr, &wait) != 1) return INVALID_SOCKET;
    return accept(listener.Get(), nullptr, nullptr);
}

bool SendAll(SOCKET s, std::string_view bytes) {
    while (!bytes.empty()) {
        const int sent = send(s, bytes.data(), static_cast<int>(bytes.size()), 0);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return shutdown(s, SD_SEND) == 0;
}

}  // namespace

std::optional<std::string> RunReference(const std::string& program, const std::string& script,
                                        const std::string& input) {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) return std::nullopt;
    const Socket listener(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    const int port = listener.Get() == INVALID_SOCKET ? 0 : Listen(listener);
    if (port == 0 || !Start(program, script, port)) return std::nullopt;
    const Socket connection(AcceptInTime(listener));
    if (connection.Get() == INVALID_SOCKET || !SendAll(connection.Get(), input)) {
        return std::nullopt;
    }
    std::string output;
    std::array<char, 65536> buf;
    for (int n; (n = recv(connection.Get(), buf.data(), static_cast<int>(buf.size()), 0)) != 0;) {
        if (n < 0) return std::nullopt;
        output.append(buf.data(), static_cast<std::size_t>(n));
    }
    return output;
}

}  // namespace qm::test
