// The e-mail job against servers that misbehave the way real ones do: closing connections,
// endless bodies, trickling bytes. The limits are made small and short through the context's
// request settings.
#include <gtest/gtest.h>

#include <chrono>

#include "harvest/harvest.h"
#include "list_helpers.h"
#include "net/http_settings.h"
#include "support/fake_window.h"
#include "support/test_server.h"
#include "text/codepage.h"

namespace qm {
namespace {

using test::RawAnswer;
using test::RawHttpServer;

Text Status(std::string_view utf8) { return FromUtf16(Utf8ToUtf16(utf8)); }

// "?pn=N" -> "N"
std::string PageNumber(const std::string& request) {
    const std::string target = test::RequestTarget(request);
    return target.substr(target.find("?pn=") + 4);
}

std::string AddressOfPage(const std::string& request) {
    return "user" + PageNumber(request) + "@example.com";
}

class HarvestOverNetwork : public testing::Test {
  protected:
    void RunEmailJob(const std::string& address, int pages) {
        window_.SetEditBox(EditBox::Address, address);
        window_.SetEditBox(EditBox::PageCount, std::to_string(pages));
        HarvestEmails(context_);
    }

    FakeWindow window_;
    ResultList results_;
    HttpSettings settings_;
    HarvestContext context_{window_, results_, ".", &settings_};
};

struct ClosingCase {
    const char* name;
    std::vector<std::string> lines;  // header lines besides Content-Length
};

void PrintTo(const ClosingCase& c, std::ostream* os) { *os << c.name; }

class ClosingServerJob : public HarvestOverNetwork,
                         public testing::WithParamInterface<ClosingCase> {};

// Each page is requested once and found whole, whether the server says it closes or silently
// drops the kept connection behind each response.
TEST_P(ClosingServerJob, EveryPageArrivesOnceAndWhole) {
    const std::vector<std::string> lines = GetParam().lines;
    RawHttpServer server([&lines](const std::string& request) {
        const std::string page = "<p>" + AddressOfPage(request) + "</p>" + std::string(5000, ' ');
        return RawAnswer{test::OkResponse(page, lines)};
    });
    RunEmailJob(server.Url("/t"), 3);

    std::vector<std::string> targets;
    for (const std::string& request : server.Requests())
        targets.push_back(test::RequestTarget(request));
    EXPECT_EQ(targets, (std::vector<std::string>{"/t?pn=1", "/t?pn=2", "/t?pn=3"}));
    EXPECT_EQ(AllRows(results_),
              (std::vector<Text>{"user1@example.com", "user2@example.com", "user3@example.com"}));
    EXPECT_EQ(window_.StatusTexts().back(), Status("已采集：3"));
}

INSTANTIATE_TEST_SUITE_P(Servers, ClosingServerJob,
                         testing::Values(ClosingCase{"SaysClose", {"Connection: close"}},
                                         ClosingCase{"DropsKeptConnection", {}}),
                         [](const auto& info) { return info.param.name; });

// A page that never ends is cut at the limit and searched up to there; it is a response.
TEST_F(HarvestOverNetwork, EndlessPageGivesTheRowsBeforeTheLimit) {
    settings_.bodyLimitBytes = 256 << 10;
    RawHttpServer server([](const std::string&) {
        return RawAnswer{.bytes =
                             "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n"
                             "<p>first@example.com</p><p>second@example.com</p>",
                         .thenRepeat = "<p>" + std::string(4000, 'w') + "</p>\n"};
    });
    RunEmailJob(server.Url("/t"), 1);
    EXPECT_EQ(AllRows(results_), (std::vector<Text>{"first@example.com", "second@example.com"}));
    EXPECT_EQ(window_.StatusTexts().back(), Status("已采集：2"));
}

// Trickling a byte every 100 ms holds no job for ever: page 1 ends at the limit with what its
// body brought, page 2 got no whole response before it and is counted as not opened.
TEST_F(HarvestOverNetwork, TricklingServerEndsAtTheOverallLimit) {
    settings_.totalTimeoutMs = 700;
    RawHttpServer server([](const std::string& request) {
        const std::string head = PageNumber(request) == "1"
                                     ? "HTTP/1.1 200 OK\r\n\r\n<p>" + AddressOfPage(request) + " "
                                     : "HTTP/1.1 200 OK\r\nX-Slow: ";
        return RawAnswer{
            .bytes = head, .thenRepeat = "x", .repeatEvery = std::chrono::milliseconds(100)};
    });
    RunEmailJob(server.Url("/t"), 2);
    EXPECT_EQ(AllRows(results_), (std::vector<Text>{"user1@example.com"}));
    EXPECT_EQ(window_.StatusTexts().back(), Status("已采集：1（1页打开失败）"));
}

}  // namespace
}  // namespace qm
