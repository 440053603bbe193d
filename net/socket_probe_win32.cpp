// ShutDownWhenReadable on Winsock: WSAPoll and shutdown. WSAPoll reports a closed far end as
// POLLHUP, which counts as readable here as it does for poll.
#include <winsock2.h>

#include "net/socket_probe.h"

namespace qm {

void ShutDownWhenReadable(curl_socket_t socket) {
    WSAPOLLFD waiting{};
    waiting.fd = socket;
    waiting.events = POLLRDNORM;
    if (WSAPoll(&waiting, 1, 0) > 0) (void)::shutdown(socket, SD_BOTH);
}

}  // namespace qm
