// libcurl's global set-up, the shared cookie store and the per-thread kept handles.
#include "net/curl_session.h"

#include <curl/curl.h>

#include <array>
#include <mutex>

namespace qm {

namespace {

// libcurl's global set-up, and the one cookie store that every request without caller-managed
// cookies reads and writes. Made on first use and never torn down: job threads may still be
// fetching while the process ends.
class CurlSession {
  public:
    CurlSession() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        share_ = curl_share_init();
        if (share_ == nullptr) return;
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CurlSession::Lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CurlSession::Unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }

    CURLSH* CookieStore() const { return share_; }

  private:
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        if (data < CURL_LOCK_DATA_LAST) static_cast<CurlSession*>(self)->locks_[data].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* self) {
        if (data < CURL_LOCK_DATA_LAST) static_cast<CurlSession*>(self)->locks_[data].unlock();
    }

    CURLSH* share_ = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
};

CurlSession& Session() {
    static CurlSession* const session = new CurlSession;
    return *session;
}

// A thread's two handles; curl_easy_reset keeps a handle's connections and TLS session cache.
struct ThreadHandles {
    CURL* withStore = nullptr;
    CURL* withoutStore = nullptr;

    ~ThreadHandles() {
        if (withStore != nullptr) curl_easy_cleanup(withStore);
        if (withoutStore != nullptr) curl_easy_cleanup(withoutStore);
    }

    CURL* Get(bool sharedCookieStore) {
        CURL*& handle = sharedCookieStore ? withStore : withoutStore;
        if (handle == nullptr) handle = curl_easy_init();
        return handle;
    }
};

}  // namespace

void* ThreadCurlHandle(bool sharedCookieStore) {
    Session();  // curl_global_init before the first handle
    thread_local ThreadHandles handles;
    return handles.Get(sharedCookieStore);
}

void ResetKeptHandle(void* handle, bool sharedCookieStore) {
    CURL* const h = handle;
    // libcurl 7.88's reset forgets the list of cookie files without freeing it: free it first.
    // Without a file list the handle leaves the store, whose cookies stay in the store.
    if (sharedCookieStore) curl_easy_setopt(h, CURLOPT_COOKIEFILE, nullptr);
    curl_easy_reset(h);
    if (sharedCookieStore) {
        curl_easy_setopt(h, CURLOPT_SHARE, Session().CookieStore());
        curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");  // switches the cookie engine on
    }
}

void* NewCookieStoreHandle() {
    Session();  // curl_global_init before the first handle
    CURL* const handle = curl_easy_init();
    if (handle != nullptr) ResetKeptHandle(handle, true);
    return handle;
}

}  // namespace qm
