// One HTTP exchange on one libcurl easy handle: the plumbing behind HttpRequest.
#pragma once

#include <vector>

#include "text/text.h"

namespace qm {

struct TransferRequest {
    Text url{};                       // absolute, http or https
    bool post = false;                // the verb: POST, else GET
    const Bytes* body = nullptr;      // null: no body is sent
    std::vector<Text> headerLines{};  // sent in this order, each on a line of its own
    Text agent{};
    const Text* proxy = nullptr;  // null: direct, whatever the environment says
    bool noRedirect = false;
    bool sharedCookieStore = false;  // read and write the process-wide cookie store
};

struct TransferResponse {
    Bytes body;
    // The final response's status line and header lines, each ended by CR LF, and the blank
    // line that ends them. Empty unless a whole header block arrived.
    Text headers;
    bool headersComplete = false;
};

class CurlTransfer {
  public:
    CurlTransfer();
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // False when no handle could be made; Perform must not be called then.
    bool IsOpen() const { return handle_ != nullptr; }
    // Sends the request and reads the response whole. A transfer that fails part way keeps what
    // arrived until then.
    TransferResponse Perform(const TransferRequest& request);

  private:
    void* handle_;
};

}  // namespace qm
