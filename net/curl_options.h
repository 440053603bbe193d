// Setting a libcurl easy handle's options with every result checked. The first option libcurl
// refuses is kept, so a request whose protocol list, trust or limits could not all be set is
// failed with that option's name and never sent.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace qm {

// A libcurl string list, freed with the function libcurl gives for it.
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

class CurlOptions {
  public:
    explicit CurlOptions(CURL* handle) : handle_(handle) {}

    // libcurl reads a long, a curl_off_t or a pointer through a variadic call: an int or a bool
    // would be read wrongly, so they are not taken.
    template <typename Value>
    void Set(CURLoption option, Value value) {
        static_assert(std::is_same_v<Value, long> || std::is_same_v<Value, curl_off_t> ||
                          std::is_pointer_v<Value> || std::is_null_pointer_v<Value>,
                      "libcurl options take a long, a curl_off_t or a pointer");
        const CURLcode code = curl_easy_setopt(handle_, option, value);
        if (code != CURLE_OK) Note(Describe(option, code));
    }

    // Keeps a refusal found elsewhere (empty: none), unless one is kept already.
    void Note(std::string refusal) {
        if (refusal_.empty()) refusal_ = std::move(refusal);
    }

    bool Refused() const { return !refusal_.empty(); }
    // "libcurl refused CURLOPT_NAME: its reason"; empty when every option was taken.
    const std::string& Refusal() const { return refusal_; }

  private:
    static std::string Describe(CURLoption option, CURLcode code) {
        const curl_easyoption* known = curl_easy_option_by_id(option);
        const std::string name = known != nullptr && known->name != nullptr
                                     ? std::string("CURLOPT_") + known->name
                                     : "option " + std::to_string(static_cast<int>(option));
        return "libcurl refused " + name + ": " + curl_easy_strerror(code);
    }

    CURL* handle_;
    std::string refusal_;
};

}  // namespace qm
