// Reading the pause a busy server asks for: the status, the two forms of Retry-After, the 60 s cap.
#include "harvest/retry_after.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qm {
namespace {

using std::chrono::seconds;

TEST(RetryAfterPause, ReadsSecondsAndDatesOfBusyAnswersOnly) {
    // 1994-11-06 08:49:37 UTC, the date of RFC 9110's examples.
    const auto now = std::chrono::system_clock::from_time_t(784111777);
    struct Case {
        std::string headers;
        std::optional<seconds> pause;
    };
    const Case cases[] = {
        {"HTTP/1.1 429 Too Many Requests\r\nRetry-After: 5\r\n\r\n", seconds(5)},
        {"HTTP/1.1 503 Service Unavailable\r\nServer: x\r\nretry-after:\t12 \r\n\r\n", seconds(12)},
        {"HTTP/1.0 503 Service Unavailable\r\nRetry-After: 0\r\n\r\n", seconds(0)},
        {"HTTP/1.1 429 Too Many Requests\r\nRetry-After: 120\r\n\r\n", seconds(60)},
        {"HTTP/1.1 429 Too Many Requests\r\nRetry-After: 99999999999999999999999\r\n\r\n",
         seconds(60)},
        // IMF-fixdate, RFC 850 and asctime, 30 s after now; a date gone by is no pause.
        {"HTTP/1.1 503 x\r\nRetry-After: Sun, 06 Nov 1994 08:50:07 GMT\r\n\r\n", seconds(30)},
        {"HTTP/1.1 503 x\r\nRetry-After: Sunday, 06-Nov-94 08:50:07 GMT\r\n\r\n", seconds(30)},
        {"HTTP/1.1 503 x\r\nRetry-After: Sun Nov  6 08:50:07 1994\r\n\r\n", seconds(30)},
        {"HTTP/1.1 503 x\r\nRetry-After: Sun, 06 Nov 1994 08:00:00 GMT\r\n\r\n", seconds(0)},
        {"HTTP/1.1 503 x\r\nRetry-After: Sun, 06 Nov 1994 18:00:00 GMT\r\n\r\n", seconds(60)},
        // Not a busy answer, no Retry-After, or a value of neither form.
        {"HTTP/1.1 200 OK\r\nRetry-After: 5\r\n\r\n", std::nullopt},
        {"HTTP/1.1 500 Internal Server Error\r\nRetry-After: 5\r\n\r\n", std::nullopt},
        {"HTTP/1.1 429 Too Many Requests\r\nContent-Length: 0\r\n\r\n", std::nullopt},
        {"HTTP/1.1 429 Too Many Requests\r\nX-Retry-After: 5\r\n\r\n", std::nullopt},
        {"HTTP/1.1 429 Too Many Requests\r\nRetry-After: -5\r\n\r\n", std::nullopt},
        {"HTTP/1.1 429 Too Many Requests\r\nRetry-After: soon\r\n\r\n", std::nullopt},
        {"HTTP/1.1 429 Too Many Requests\r\nRetry-After:\r\n\r\n", std::nullopt},
        {std::string(5000, ' '), std::nullopt},  // no response at all
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(RetryAfterPause(c.headers, now), c.pause) << c.headers;
}

}  // namespace
}  // namespace qm
