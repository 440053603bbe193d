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
// Takes what has arrived without waiting for more. Winsock has no flag for one call, so the socket
// is non-blocking for the call.
inline long ReceiveArrived(NativeSocket s, char* buffer, std::size_t size) {
    u_long on = 1;
    u_long off = 0;
    ::ioctlsocket(s, FIONBIO, &on);
    const int n = ::recv(s, buffer, static_cast<int>(size), 0);
    const int error = ::WSAGetLastError();
    ::ioctlsocket(s, FIONBIO, &off);
    ::WSASetLastError(error);
    return n;
}
inline bool NothingHadArrived() { return ::WSAGetLastError() == WSAEWOULDBLOCK; }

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
// Takes what has arrived without waiting for more.
inline long ReceiveArrived(NativeSocket s, char* buffer, std::size_t size) {
    return ::recv(s, buffer, size, MSG_DONTWAIT);
}
inline bool NothingHadArrived() {
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

#endif

}  // namespace qm::test::detail
