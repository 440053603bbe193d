// libcurl's process-wide set-up and the easy handles each thread keeps between requests.
#pragma once

#include <string>

namespace qm {

// The calling thread's kept easy handle: the one attached to the process-wide cookie store, or
// the one that never reads nor writes it. Made on the thread's first request and cleaned up when
// the thread ends, which also closes its kept connections. Null when no handle could be made, or
// when the store it would be attached to could not be.
void* ThreadCurlHandle(bool sharedCookieStore);

// Why the process-wide cookie store could not be made (an option libcurl refused, say); empty
// when it was.
const std::string& CookieStoreProblem();

// Puts every option of a kept handle back to its default, keeping its connections and TLS
// sessions; the handle with the store gets the store attached and its cookie engine on again.
// Returns the option libcurl refused, in words; empty when all were taken.
std::string ResetKeptHandle(void* handle, bool sharedCookieStore);

// A new easy handle attached to the process-wide cookie store, for listing and editing the store
// outside any transfer; null when none could be made. Its owner cleans it up.
void* NewCookieStoreHandle();

}  // namespace qm
