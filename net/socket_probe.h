// A look at a kept connection's socket between two transfers, on the system's own socket calls.
#pragma once

#include <curl/curl.h>  // curl_socket_t: the system's socket type

namespace qm {

// Shuts the socket down both ways when bytes wait to be read on it or its far end has closed
// it, found without waiting; does nothing otherwise, or when the socket cannot be asked.
void ShutDownWhenReadable(curl_socket_t socket);

}  // namespace qm
