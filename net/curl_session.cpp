// libcurl's global set-up, the shared cookie store and the per-thread kept handles.
#include "net/curl_session.h"

#include <curl/curl.h>

#include <array>
#include <mutex>
#include <string>

#include "net/curl_options.h"
#include "text/thread_slot.h"

namespace qm {

namespace {

// libcurl's global set-up, and the one cookie store that every request without caller-managed
// cookies reads and writes. Made on first use and never torn down: job threads may still be
// fetching while the process ends. A store whose locking or cookie sharing libcurl refused is
// not used at all: without its locks, threads would race on it.
class CurlSession {
  public:
    CurlSession() {
        if (const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
            problem_ = std::string("libcurl could not be set up: ") + curl_easy_strerror(code);
            return;
        }
        share_ = curl_share_init();
        if (share_ == nullptr) {
            problem_ = "libcurl could not make a share handle";
            return;
        }
        Set(CURLSHOPT_LOCKFUNC, &CurlSession::Lock, "CURLSHOPT_LOCKFUNC");
        Set(CURLSHOPT_UNLOCKFUNC, &CurlSession::Unlock, "CURLSHOPT_UNLOCKFUNC");
        Set(CURLSHOPT_USERDATA, this, "CURLSHOPT_USERDATA");
        Set(CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE, "CURLSHOPT_SHARE");  // read as an int
        if (!problem_.empty()) {
            curl_share_cleanup(share_);
            share_ = nullptr;
        }
    }

    CURLSH* CookieStore() const { return share_; }
    const std::string& Problem() const { return problem_; }

  private:
    template <typename Value>
    void Set(CURLSHoption option, Value value, const char* name) {
        const CURLSHcode code = curl_share_setopt(share_, option, value);
        if (code != CURLSHE_OK && problem_.empty()) {
            problem_ = std::string("libcurl refused ") + name + ": " + curl_share_strerror(code);
        }
    }

    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        if (data < CURL_LOCK_DATA_LAST) static_cast<CurlSession*>(self)->locks_[data].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* self) {
        if (data < CURL_LOCK_DATA_LAST) static_cast<CurlSession*>(self)->locks_[data].unlock();
    }

    CURLSH* share_ = nullptr;
    std::string problem_;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
};

CurlSession& Session() {
    static CurlSession* const session = new CurlSession;
    return *session;
}

// A thread's two handles; curl_easy_reset keeps a handle's connections and TLS session cache.
// The thread's slot cleans them up when the thread ends.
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
    const CurlSession& session = Session();  // curl_global_init before the first handle
    if (sharedCookieStore && session.CookieStore() == nullptr) return nullptr;
    static ThreadSlot<ThreadHandles> slot;
    ThreadHandles* const handles = slot.Get();
    return handles == nullptr ? nullptr : handles->Get(sharedCookieStore);
}

const std::string& CookieStoreProblem() { return Session().Problem(); }

std::string ResetKeptHandle(void* handle, bool sharedCookieStore) {
    CURL* const h = handle;
    CurlOptions options(h);
    // libcurl 7.88's reset forgets the list of cookie files without freeing it: free it first.
    // Without a file list the handle leaves the store, whose cookies stay in the store.
    if (sharedCookieStore) options.Set(CURLOPT_COOKIEFILE, nullptr);
    curl_easy_reset(h);
    if (sharedCookieStore) {
        options.Set(CURLOPT_SHARE, Session().CookieStore());
        options.Set(CURLOPT_COOKIEFILE, "");  // switches the cookie engine on
    }
    return options.Refusal();
}

void* NewCookieStoreHandle() {
    if (Session().CookieStore() == nullptr) return nullptr;
    CURL* handle = curl_easy_init();
    if (handle != nullptr && !ResetKeptHandle(handle, true).empty()) {
        curl_easy_cleanup(handle);
        handle = nullptr;
    }
    return handle;
}

}  // namespace qm
