// Settings of the HTTP request routine that only tests change. The product never calls
// SetHttpTestHooks: it has no test switches, command line or environment settings.
#pragma once

#include <string>

namespace qm {

struct HttpTestHooks {
    // A PEM file of certificates trusted in addition to the system's trust store; empty: none.
    std::string extraCaFile{};
    // Giving up on a connection that is not made within this many seconds.
    long connectTimeoutSeconds = 30;
    // Giving up on a transfer that moves less than one byte a second for this many seconds.
    long lowSpeedSeconds = 60;
};

// Replaces the hooks for every later request, on any thread.
void SetHttpTestHooks(const HttpTestHooks& hooks);

}  // namespace qm
