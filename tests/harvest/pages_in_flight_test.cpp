// The e-mail job with several pages on their way at once: answers that come back out of order,
// the number of requests a server sees at once from one job and from three, a page that fails
// in the middle, servers that ask for a pause with Retry-After (also while another job shares the
// host), and pages too big to keep many of ahead of the search.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "harvest/harvest_jobs.h"
#include "list_helpers.h"
#include "support/fake_window.h"
#include "support/hang_guard.h"
#include "support/host_system.h"
#include "support/test_server.h"
#include "text/codepage.h"

namespace qm {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using test::RawAnswer;
using test::RawHttpServer;

Text Status(std::string_view utf8) { return FromUtf16(Utf8ToUtf16(utf8)); }

// "/a?pn=12" -> 12
int PageOf(const std::string& request) {
    const std::string target = test::RequestTarget(request);
    return std::stoi(target.substr(target.find("?pn=") + 4));
}

// "/a?pn=12" -> "a"
std::string JobOf(const std::string& request) { return test::RequestTarget(request).substr(1, 1); }

std::string PageBody(const std::string& job, int page) {
    return "<p>" + job + std::to_string(page) + "@example.com</p>";
}

std::vector<Text> RowsOfPages(const std::string& job, int pages) {
    std::vector<Text> rows;
    for (int page = 1; page <= pages; ++page)
        rows.push_back(job + std::to_string(page) + "@example.com");
    return rows;
}

// The statuses of a job over `pages` pages that ends with `final`.
std::vector<Text> StatusesOfPages(int pages, std::string_view final) {
    std::vector<Text> statuses{Status("正在采集")};
    for (int page = 1; page <= pages; ++page)
        statuses.push_back(Status("采集第" + std::to_string(page) + "页"));
    statuses.push_back(Status(final));
    return statuses;
}

// A server on 127.0.0.1 that answers each request through `answer` and keeps, for every request,
// when it arrived and how many requests were being answered at that moment (itself included).
class CountingServer {
  public:
    struct Seen {
        std::string request;
        Clock::time_point arrived;
        int atOnce;
    };

    explicit CountingServer(std::function<RawAnswer(const std::string&)> answer)
        : answer_(std::move(answer)), server_([this](const std::string& request) {
              {
                  std::lock_guard lock(mutex_);
                  ++active_;
                  seen_.push_back({request, Clock::now(), active_});
              }
              RawAnswer answer = answer_(request);
              std::lock_guard lock(mutex_);
              --active_;  // before the answer is written, so a client's next request counts anew
              return answer;
          }) {}

    std::string Url(std::string_view path) const { return server_.Url(path); }
    std::vector<Seen> Requests() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    int MostAtOnce() const {
        int most = 0;
        for (const Seen& seen : Requests()) most = std::max(most, seen.atOnce);
        return most;
    }

  private:
    std::function<RawAnswer(const std::string&)> answer_;
    mutable std::mutex mutex_;
    int active_ = 0;
    std::vector<Seen> seen_;
    RawHttpServer server_;  // last: stops (and joins its threads) first
};

// A window that lets a test look on each time the job sets its status.
class WatchedWindow : public FakeWindow {
  public:
    std::function<void(const Text&)> onStatus;
    void SetStatusText(const Text& text) override {
        FakeWindow::SetStatusText(text);
        if (onStatus) onStatus(text);
    }
};

class PagesInFlight : public testing::Test {
  protected:
    void RunEmailJob(const std::string& address, int pages) {
        window_.SetEditBox(EditBox::Address, address);
        window_.SetEditBox(EditBox::PageCount, std::to_string(pages));
        HarvestEmails(context_);
    }

    WatchedWindow window_;
    ResultList results_;
    HarvestContext context_{window_, results_, "."};
};

// A job with a window and a list of its own, as in a program of its own.
struct JobOfItsOwn {
    FakeWindow window;
    ResultList results;
    HarvestContext context{window, results, "."};
    bool Ended() const {
        const std::vector<JobReport> reports = window.JobReports();
        return !reports.empty() && reports.back().ended;
    }
};

// Early pages take longest: page 1 comes back last of the first six. Rows and statuses still come
// page by page, and six requests were on their way at once.
TEST_F(PagesInFlight, AnswersOutOfOrderAreListedInPageOrder) {
    constexpr int kPages = 12;
    CountingServer server([](const std::string& request) {
        const int page = PageOf(request);
        std::this_thread::sleep_for(milliseconds(15 * (kPages + 1 - page)));
        return RawAnswer{.bytes = test::OkResponse(PageBody("a", page)), .keepOpen = true};
    });
    RunEmailJob(server.Url("/a"), kPages);
    EXPECT_EQ(AllRows(results_), RowsOfPages("a", kPages));
    EXPECT_EQ(window_.StatusTexts(), StatusesOfPages(kPages, "已采集：12"));
    EXPECT_EQ(server.MostAtOnce(), 6);
}

// Three jobs against one host never have more than six requests there at once, and they share
// them: each job's first page is asked for before any job's last page.
TEST(PagesInFlightOfThreeJobs, ShareSixRequestsAtOnce) {
    constexpr int kPages = 10;
    CountingServer server([](const std::string& request) {
        std::this_thread::sleep_for(milliseconds(40));
        return RawAnswer{.bytes = test::OkResponse(PageBody(JobOf(request), PageOf(request))),
                         .keepOpen = true};
    });
    std::map<std::string, JobOfItsOwn> jobs;
    for (const std::string name : {"a", "b", "c"}) {
        JobOfItsOwn& job = jobs[name];
        job.window.SetEditBox(EditBox::Address, server.Url("/" + name));
        job.window.SetEditBox(EditBox::PageCount, std::to_string(kPages));
        StartEmailJob(job.context);
    }
    for (auto& [name, job] : jobs) job.window.JoinThreads();

    for (auto& [name, job] : jobs) EXPECT_EQ(AllRows(job.results), RowsOfPages(name, kPages));
    EXPECT_EQ(server.MostAtOnce(), 6);
    std::map<std::string, Clock::time_point> first, last;
    for (const CountingServer::Seen& seen : server.Requests()) {
        const std::string job = JobOf(seen.request);
        if (!first.contains(job)) first[job] = seen.arrived;
        last[job] = seen.arrived;
    }
    for (const auto& [job, firstArrived] : first) {
        for (const auto& [other, lastArrived] : last) EXPECT_LT(firstArrived, lastArrived) << job;
    }
}

// Page 4 is reset part way: it keeps the row that arrived, counts as not opened, and the pages
// behind it are listed in order.
TEST_F(PagesInFlight, FailedPageInTheMiddle) {
    constexpr int kPages = 8;
    CountingServer server([](const std::string& request) {
        const int page = PageOf(request);
        if (page == 4) {
            return RawAnswer{
                .bytes = "HTTP/1.1 200 OK\r\nContent-Length: 9000\r\n\r\n" + PageBody("a", page),
                .thenReset = true};
        }
        return RawAnswer{.bytes = test::OkResponse(PageBody("a", page)), .keepOpen = true};
    });
    RunEmailJob(server.Url("/a"), kPages);
    EXPECT_EQ(AllRows(results_), RowsOfPages("a", kPages));
    EXPECT_EQ(window_.StatusTexts(), StatusesOfPages(kPages, "已采集：8（1页打开失败）"));
}

// An HTTP date `seconds` from now.
std::string HttpDateIn(int seconds) {
    // The calendar parts from the clock itself: no call that fills a shared buffer.
    using namespace std::chrono;
    const sys_seconds when =
        floor<std::chrono::seconds>(system_clock::now()) + std::chrono::seconds(seconds);
    const sys_days day = floor<days>(when);
    const year_month_day date(day);
    const hh_mm_ss sinceMidnight(when - day);
    std::tm parts{};
    parts.tm_year = static_cast<int>(date.year()) - 1900;
    parts.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
    parts.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
    parts.tm_wday = static_cast<int>(weekday(day).c_encoding());
    parts.tm_hour = static_cast<int>(sinceMidnight.hours().count());
    parts.tm_min = static_cast<int>(sinceMidnight.minutes().count());
    parts.tm_sec = static_cast<int>(sinceMidnight.seconds().count());
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

struct BusyCase {
    const char* name;
    std::string statusLine;
    std::string retryAfter;  // empty: no Retry-After line; "date": an HTTP date 2 s ahead
    bool busyEveryTime;      // else only the first answer to page 3 is busy
    int requestsOfPage3;
    bool pauses;
};

void PrintTo(const BusyCase& c, std::ostream* os) { *os << c.name; }

class BusyServer : public PagesInFlight, public testing::WithParamInterface<BusyCase> {};

// Page 3's answer says the server is busy. With Retry-After nothing more reaches the server until
// the pause is over, then one request at a time, and page 3 is asked for once more (only once: a
// second busy answer is searched as a page). Without it the busy answer is a page like any other.
TEST_P(BusyServer, PausesAndAsksOnceMore) {
    const BusyCase& c = GetParam();
    constexpr int kPages = 8;
    std::mutex mutex;
    int busyAnswers = 0;
    CountingServer server([&](const std::string& request) {
        const int page = PageOf(request);
        {
            std::lock_guard lock(mutex);
            if (page == 3 && (c.busyEveryTime || busyAnswers == 0)) {
                ++busyAnswers;
                std::vector<std::string> lines;
                if (!c.retryAfter.empty()) {
                    lines.push_back("Retry-After: " +
                                    (c.retryAfter == "date" ? HttpDateIn(2) : c.retryAfter));
                }
                std::string answer = test::OkResponse("<p>busy@example.com</p>", lines);
                answer.replace(0, answer.find("\r\n"), c.statusLine);
                return RawAnswer{.bytes = answer, .keepOpen = true};
            }
        }
        // Pages 7 and 8 are asked for only when the first pages' fetchers are free again: far
        // later than the busy answer takes to reach the job, even in a sanitizer build, so they
        // always meet the pause and come after it.
        std::this_thread::sleep_for(milliseconds(250));
        return RawAnswer{.bytes = test::OkResponse(PageBody("a", page)), .keepOpen = true};
    });
    RunEmailJob(server.Url("/a"), kPages);

    std::vector<Text> rows = RowsOfPages("a", kPages);
    if (c.busyEveryTime) rows[2] = "busy@example.com";
    EXPECT_EQ(AllRows(results_), rows);
    EXPECT_EQ(window_.StatusTexts(), StatusesOfPages(kPages, "已采集：8"));
    const std::vector<CountingServer::Seen> seen = server.Requests();
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                            [](const CountingServer::Seen& s) { return PageOf(s.request) == 3; }),
              c.requestsOfPage3);
    if (c.pauses) {
        // Requests on their way when the busy answer came may still arrive just after it; then
        // nothing until the pause is over, and after it one request at a time.
        const Clock::time_point firstBusy =
            std::find_if(seen.begin(), seen.end(), [](const CountingServer::Seen& s) {
                return PageOf(s.request) == 3;
            })->arrived;
        int afterPause = 0;
        for (const CountingServer::Seen& s : seen) {
            EXPECT_FALSE(s.arrived > firstBusy + milliseconds(150) &&
                         s.arrived < firstBusy + milliseconds(900))
                << "page " << PageOf(s.request) << " arrived during the pause";
            if (s.arrived >= firstBusy + milliseconds(900)) {
                ++afterPause;
                EXPECT_EQ(s.atOnce, 1) << "page " << PageOf(s.request);
            }
        }
        EXPECT_GE(afterPause, 2);  // page 3 again and the pages still to come
    }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, BusyServer,
    testing::Values(
        BusyCase{"TooManyRequestsSeconds", "HTTP/1.1 429 Too Many Requests", "1", false, 2, true},
        BusyCase{"UnavailableHttpDate", "HTTP/1.1 503 Service Unavailable", "date", false, 2, true},
        BusyCase{"BusyTwiceIsSearched", "HTTP/1.1 429 Too Many Requests", "1", true, 2, true},
        BusyCase{"NoRetryAfter", "HTTP/1.1 503 Service Unavailable", "", true, 1, false},
        BusyCase{"RetryAfterOnSuccess", "HTTP/1.1 200 OK", "1", true, 1, false}),
    [](const auto& info) { return info.param.name; });

// "HTTP/1.1 429 Too Many Requests" asking for a pause of `seconds`.
std::string TooManyRequests(const std::string& seconds) {
    std::string answer = test::OkResponse("", {"Retry-After: " + seconds});
    return answer.replace(0, answer.find("\r\n"), "HTTP/1.1 429 Too Many Requests");
}

struct SharedHostCase {
    const char* name;
    bool secondIsQq;  // else a second e-mail job
    // Each e-mail page's first request is answered 429; else every request in the first second.
    bool busyFirstOfEachPage;
    std::string retryAfter;
    // Empty: both jobs start at once. Else the second starts a moment after the first job's
    // request for this target was answered, during the pause, and the first answer to page 1
    // comes late: page 1 is asked for again behind the second job's request, which is itself
    // behind the first job's other pages asked for again.
    std::string secondStartsAfter;
};

void PrintTo(const SharedHostCase& c, std::ostream* os) { *os << c.name; }

class SharedHost : public testing::TestWithParam<SharedHostCase> {};

// Two jobs on one host whose server asks for pauses with Retry-After: the pages a job asks for
// again wait, with the other job's requests, behind pages it asked for earlier. When the pause
// is over all of them go, and both jobs end, each with every row and status of its pages.
TEST_P(SharedHost, BothJobsEndAfterPauses) {
    const SharedHostCase& c = GetParam();
    constexpr int kPages = 8;
    std::mutex mutex;
    std::set<std::string> asked;
    std::optional<Clock::time_point> firstRequest;
    std::atomic<bool> secondMayStart{false};
    CountingServer server([&](const std::string& request) {
        const std::string target = test::RequestTarget(request);
        bool busy;
        bool late;
        {
            std::lock_guard lock(mutex);
            if (!firstRequest) firstRequest = Clock::now();
            const bool firstAsked = asked.insert(target).second;
            busy = c.busyFirstOfEachPage ? target != "/q" && firstAsked
                                         : Clock::now() < *firstRequest + milliseconds(1000);
            late = !c.secondStartsAfter.empty() && target == "/a?pn=1" && firstAsked;
        }
        if (late) std::this_thread::sleep_for(milliseconds(300));
        if (target == c.secondStartsAfter) secondMayStart = true;
        if (busy) return RawAnswer{.bytes = TooManyRequests(c.retryAfter), .keepOpen = true};
        std::this_thread::sleep_for(milliseconds(20));
        const std::string body =
            target == "/q" ? "<p>QQ 123456789</p>" : PageBody(JobOf(request), PageOf(request));
        return RawAnswer{.bytes = test::OkResponse(body), .keepOpen = true};
    });
    JobOfItsOwn first, second;
    for (JobOfItsOwn* job : {&first, &second}) {
        job->window.SetEditBox(EditBox::PageCount, std::to_string(kPages));
    }
    first.window.SetEditBox(EditBox::Address, server.Url("/a"));
    second.window.SetEditBox(EditBox::Address, server.Url(c.secondIsQq ? "/q" : "/b"));
    StartEmailJob(first.context);
    if (!c.secondStartsAfter.empty()) {
        test::WaitOrEndTheProgram([&] { return secondMayStart.load(); }, std::chrono::seconds(60),
                                  "the answer to " + c.secondStartsAfter);
        std::this_thread::sleep_for(milliseconds(100));
    }
    c.secondIsQq ? StartQqJob(second.context) : StartEmailJob(second.context);
    test::WaitOrEndTheProgram([&] { return first.Ended() && second.Ended(); },
                              std::chrono::seconds(60), "the two jobs");
    first.window.JoinThreads();
    second.window.JoinThreads();

    EXPECT_EQ(AllRows(first.results), RowsOfPages("a", kPages));
    EXPECT_EQ(first.window.StatusTexts(), StatusesOfPages(kPages, "已采集：8"));
    if (c.secondIsQq) {
        EXPECT_EQ(AllRows(second.results), std::vector<Text>{"123456789"});
        EXPECT_EQ(second.window.StatusTexts(),
                  (std::vector<Text>{Status("正在采集"), Status("已采集：1")}));
    } else {
        EXPECT_EQ(AllRows(second.results), RowsOfPages("b", kPages));
        EXPECT_EQ(second.window.StatusTexts(), StatusesOfPages(kPages, "已采集：8"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pauses, SharedHost,
    testing::Values(SharedHostCase{"EmailAndQqEachPageBusyOnce", true, true, "1", "/a?pn=2"},
                    SharedHostCase{"TwoEmailJobsAgainstARateLimiter", false, false, "2", ""}),
    [](const auto& info) { return info.param.name; });

// Pages of 3 MiB against 8 MiB ahead (a page on its way counts twice: its buffer grows, and a
// compressed one's decoders take room too): the first pages ahead get an equal share of the bound,
// are cut there and asked for again; from then on one page at most is fetched ahead of the one
// being searched. Every page is searched whole (its last address is listed), and listed once.
TEST_F(PagesInFlight, BigPagesStayWithinTheBoundAhead) {
    constexpr int kPages = 12;
    context_.pageRequests.bodyLimitBytes = 4 << 20;
    context_.fetchAheadBytes = 8 << 20;
    auto page = [](int number) {
        const std::string first = "<p>first" + std::to_string(number) + "@example.com</p>\n";
        const std::string last = "<p>last" + std::to_string(number) + "@example.com</p>\n";
        return first + std::string((3 << 20) - first.size() - last.size(), ' ') + last;
    };
    CountingServer server([&](const std::string& request) {
        return RawAnswer{.bytes = test::OkResponse(page(PageOf(request))), .keepOpen = true};
    });
    std::map<int, int> highestAskedWhenListed;
    window_.onStatus = [&](const Text& status) {
        const Text prefix = Status("采集第");
        if (!status.starts_with(prefix)) return;
        const int listed = std::stoi(status.substr(prefix.size()));
        std::this_thread::sleep_for(milliseconds(30));  // time for the fetchers to run ahead
        int highest = 0;
        for (const CountingServer::Seen& seen : server.Requests())
            highest = std::max(highest, PageOf(seen.request));
        highestAskedWhenListed[listed] = highest;
    };
    RunEmailJob(server.Url("/a"), kPages);

    std::vector<Text> rows;
    for (int number = 1; number <= kPages; ++number) {
        rows.push_back("first" + std::to_string(number) + "@example.com");
        rows.push_back("last" + std::to_string(number) + "@example.com");
    }
    EXPECT_EQ(AllRows(results_), rows);
    EXPECT_EQ(window_.StatusTexts().back(), Status("已采集：24"));
    std::map<int, int> requestsOfPage;
    for (const CountingServer::Seen& seen : server.Requests())
        ++requestsOfPage[PageOf(seen.request)];
    for (const auto& [number, requests] : requestsOfPage) EXPECT_LE(requests, 2) << number;
    for (int listed = 6; listed < kPages; ++listed)
        EXPECT_LE(highestAskedWhenListed[listed], listed + 1) << listed;
}

// Fetchers end with their job, and their connections with them: threads and descriptors are
// where they were after 200 jobs.
TEST_F(PagesInFlight, TwoHundredJobsLeaveNoThreadsNorDescriptors) {
    CountingServer server([](const std::string& request) {
        return RawAnswer{.bytes = test::OkResponse(PageBody("a", PageOf(request))),
                         .keepOpen = true};
    });
    // The server's side of a connection the client closed ends a moment after it.
    auto settled = [](int threads, int descriptors) {
        for (int wait = 0; wait < 250; ++wait) {
            if (test::ThreadCount() == threads && test::OpenDescriptorCount() == descriptors)
                return true;
            std::this_thread::sleep_for(milliseconds(20));
        }
        return false;
    };
    RunEmailJob(server.Url("/a"), 2);  // what lives as long as the process is made now
    std::this_thread::sleep_for(milliseconds(200));
    const int threads = test::ThreadCount();
    const int descriptors = test::OpenDescriptorCount();
    for (int job = 0; job < 200; ++job) RunEmailJob(server.Url("/a"), 2);
    EXPECT_EQ(AllRows(results_), RowsOfPages("a", 2));
    EXPECT_TRUE(settled(threads, descriptors))
        << "threads " << threads << " -> " << test::ThreadCount() << ", descriptors " << descriptors
        << " -> " << test::OpenDescriptorCount();
}

}  // namespace
}  // namespace qm
