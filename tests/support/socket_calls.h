// The few socket calls in which Winsock and POSIX sockets differ, for the raw servers of
// test_server.cpp; the rest of the BSD interface (bind, listen, connect, recv, send, ...) is the
// same on both. The configure-time check HAVE_WIN32_API chooses the set. Private to
// tests/support.
#pragma once

#include "qm_platform.h"

#if HAVE_WIN32_API
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <cstddef>

namespace qm::test::detail {

#if HAVE_WIN32_API

using NativeSocket = SOCKET;
inline constexpr int kShutDownSending = SD_SEND;
inline constexpr int kSendFlags = 0;  // Winsock raises no signal on a closed connection

// A TCP socket over IPv4; Winsock is started once, before the first one.
inline NativeSocket OpenStreamSocket() {
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started ? ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP) : INVALID_SOCKET;
}
inline NativeSocket AcceptSocket(NativeSocket listener) {
    return ::accept(listener, nullptr, nullptr);
}
inline void CloseSocket(NativeSocket s) { ::closesocket(s); }
inline int PollSockets(pollfd* fds, std::size_t count, int timeoutMs) {
    return ::WSAPoll(fds, static_cast<ULONG>(count), timeoutMs);
}
// Winsock's waits are not interrupted by signals.
inline bool PollWasInterrupted() { return false; }

#else

using NativeSocket = int;
inline constexpr int kShutDownSending = SHUT_WR;
inline constexpr int kSendFlags = MSG_NOSIGNAL;  // a closed connection is an error, no SIGPIPE

// Not inherited by the programs a test starts.
inline NativeSocket OpenStreamSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
inline NativeSocket AcceptSocket(NativeSocket listener) {
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}
inline void CloseSocket(NativeSocket s) { ::close(s); }
inline int PollSockets(pollfd* fds, std::size_t count, int timeoutMs) {
    return ::poll(fds, count, timeoutMs);
}
inline bool PollWasInterrupted() { return errno == EINTR; }

#endif

}  // namespace qm::test::detail
