// ShutDownWhenReadable on poll and shutdown.
#include <poll.h>
#include <sys/socket.h>

#include "net/socket_probe.h"

namespace qm {

void ShutDownWhenReadable(curl_socket_t socket) {
    pollfd waiting{.fd = socket, .events = POLLIN, .revents = 0};
    if (::poll(&waiting, 1, 0) > 0) (void)::shutdown(socket, SHUT_RDWR);
}

}  // namespace qm
