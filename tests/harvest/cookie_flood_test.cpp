// E-mail jobs against a server that sets 50 new cookies of 4 KB on every page: the process-wide
// cookie store stays within its limits however many pages go by, and every page is harvested.
#include <gtest/gtest.h>

#include <atomic>

#include "harvest/harvest_jobs.h"
#include "list_helpers.h"
#include "net/cookie_store.h"
#include "support/fake_window.h"
#include "support/test_server.h"
#include "text/codepage.h"

namespace qm {
namespace {

constexpr int kJobs = 200;
constexpr int kPages = 5;
constexpr int kCookiesPerPage = 50;
constexpr std::size_t kValueBytes = 4080;  // with its name, just under libcurl's 4,096

TEST(CookieFloodTest, TwoHundredJobsKeepTheStoreWithinItsLimits) {
    std::atomic<int> nextCookie{0};
    test::LocalHttpServer server;
    server.Routes().set_keep_alive_max_count(kJobs * kPages);
    server.Routes().set_tcp_nodelay(true);  // no Nagle wait behind a long header block
    server.Routes().Get("/t", [&](const httplib::Request& request, httplib::Response& response) {
        for (int i = 0; i < kCookiesPerPage; ++i) {
            response.set_header("Set-Cookie", "k" + std::to_string(nextCookie++) + "=" +
                                                  std::string(kValueBytes, 'v') + "; Path=/");
        }
        response.set_content("<p>user" + request.get_param_value("pn") + "@example.com</p>",
                             "text/html");
    });
    server.Start();

    FakeWindow window;
    ResultList results;
    HarvestContext context{window, results, "."};
    window.SetEditBox(EditBox::Address, server.Url("/t"));
    window.SetEditBox(EditBox::PageCount, std::to_string(kPages));
    const CookieStoreLimits limits;
    for (int job = 0; job < kJobs; ++job) {
        HarvestEmails(context);
        // Each job starts a fresh list and finds the address of every page.
        ASSERT_EQ(AllRows(results).size(), static_cast<std::size_t>(kPages)) << "job " << job;
        const CookieStoreSummary store = SummariseCookieStore();
        ASSERT_LE(store.largestHost, limits.perHost) << "after job " << job;
        ASSERT_LE(store.bytes, limits.perHost * 4096) << "after job " << job;
    }
    EXPECT_EQ(nextCookie.load(), kJobs * kPages * kCookiesPerPage);
    // The host went past its limit again and again and was cut back to its newest cookies, so
    // it holds between what a cut leaves and the limit.
    const CookieStoreSummary store = SummariseCookieStore();
    EXPECT_GE(store.cookies, limits.perHostKept);
    EXPECT_LE(store.cookies, limits.perHost);
    EXPECT_EQ(window.StatusTexts().back(), FromUtf16(Utf8ToUtf16("已采集：5")));
}

}  // namespace
}  // namespace qm
