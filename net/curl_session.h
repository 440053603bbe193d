// libcurl's process-wide set-up and the easy handles each thread keeps between requests.
#pragma once

namespace qm {

// The calling thread's kept easy handle: the one attached to the process-wide cookie store, or
// the one that never reads nor writes it. Made on the thread's first request and cleaned up when
// the thread ends, which also closes its kept connections. Null when no handle could be made.
void* ThreadCurlHandle(bool sharedCookieStore);

// Puts every option of a kept handle back to its default, keeping its connections and TLS
// sessions; the handle with the store gets the store attached and its cookie engine on again.
void ResetKeptHandle(void* handle, bool sharedCookieStore);

// A new easy handle attached to the process-wide cookie store, for listing and editing the store
// outside any transfer; null when none could be made. Its owner cleans it up.
void* NewCookieStoreHandle();

}  // namespace qm
