// The harvest jobs against a local server serving forum-like thread pages, through the plain
// window stand-in: which requests the server saw, the rows in order, the status sequence, and
// what a throw in a window call makes of a page or a job.
#include "harvest/harvest_jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "harvest/user_texts.h"
#include "net/http_settings.h"
#include "support/fake_window.h"
#include "support/host_system.h"
#include "support/test_server.h"
#include "text/codepage.h"

namespace qm {
namespace {

// A thread page as forums serve it today (UTF-8): addresses glued to Chinese characters, local
// parts with dots, plus signs and hyphens, upper-case letters, QQ numbers, long digit runs in
// links and attributes, and one address twice.
constexpr std::string_view kPage1 = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>求资源_吧</title></head><body>
<div class="l_post" data-field='{"author":{"user_id":1234567890123}}'>
<div class="d_post_content">楼主好人，求资源发我邮箱Alice.Smith@Example.COM谢谢</div></div>
<div class="l_post"><div class="d_post_content">我的邮箱是abc@163.com，QQ 123456789 急求</div></div>
<div class="l_post"><div class="d_post_content">同求 bob+forum@mail-host.example.cn 顶</div></div>
<div class="l_post"><div class="d_post_content">mary-jane_o@sub.domain.org.cn谢谢楼主</div></div>
<div class="l_post"><div class="d_post_content">QQ邮箱87654321@qq.com</div></div>
<div class="l_post"><div class="d_post_content">加群112233445566778，四位数字1234不算</div></div>
<a href="/p/7012345678901234?pid=0012345">回复</a>
<div class="l_post"><div class="d_post_content">abc@163.com 再发一次</div></div>
</body></html>)";
constexpr std::string_view kPage2 =
    R"(<html><head><meta charset="utf-8"></head><body>第二页 zhang.san@qq.com 和LI-SI@Sina.com.cn</body></html>)";
constexpr std::string_view kPage3 = R"(<html><body>第三页没有地址</body></html>)";
constexpr std::string_view kNotFound =
    "<html><body>404 帖子不存在 webmaster@forum.example</body></html>";

const std::vector<Text> kPage1Emails = {
    "Alice.Smith@Example.COM",       "abc@163.com",     "bob+forum@mail-host.example.cn",
    "mary-jane_o@sub.domain.org.cn", "87654321@qq.com", "abc@163.com"};
const std::vector<Text> kPage2Emails = {"zhang.san@qq.com", "LI-SI@Sina.com.cn"};
const std::vector<Text> kPage1Qq = {"1234567890", "123456789",  "87654321", "1122334455",
                                    "66778",      "7012345678", "901234",   "12345"};

Text Gbk(std::string_view utf8) { return FromUtf16(Utf8ToUtf16(utf8)); }

Text Status(std::string_view utf8) { return Gbk(utf8); }

std::vector<Text> Concat(std::vector<Text> a, const std::vector<Text>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A window whose calls can fail as a call into the toolkit may (no memory): the named call (an
// edit box read, or a status text set) throws std::bad_alloc the n-th time it is made.
class FailingWindow : public FakeWindow {
  public:
    void FailAt(Text call, int nth) {
        std::lock_guard lock(mutex_);
        failingCall_ = std::move(call);
        failingNth_ = nth;
    }
    Text ReadEditBox(EditBox box) override {
        Count(box == EditBox::Address ? "Address" : "PageCount");
        return FakeWindow::ReadEditBox(box);
    }
    void SetStatusText(const Text& text) override {
        Count(text);
        FakeWindow::SetStatusText(text);
    }

  private:
    void Count(const Text& call) {
        std::lock_guard lock(mutex_);
        if (call == failingCall_ && ++calls_[call] == failingNth_) throw std::bad_alloc();
    }

    std::mutex mutex_;
    Text failingCall_;
    int failingNth_ = 0;
    std::map<Text, int> calls_;
};

class HarvestJobs : public ::testing::Test {
  protected:
    // Serves /p/qq and pages 1 to 3 of any other /p/ thread, a 404 page for other page numbers;
    // a raw server, as several connections are served at once and cpp-httplib is not built for
    // ThreadSanitizer.
    test::RawAnswer Answer(const std::string& request) {
        const std::string target = test::RequestTarget(request);
        {
            std::lock_guard lock(mutex_);
            targets_.push_back(target);
        }
        if (onRequest_) onRequest_(target);
        const std::size_t marker = target.find("?pn=");
        const std::string page = marker == target.npos ? "" : target.substr(marker + 4);
        std::string_view body = target.starts_with("/p/qq") || page == "1" ? kPage1
                                : page == "2"                              ? kPage2
                                : page == "3"                              ? kPage3
                                                                           : kNotFound;
        std::string content(body), type = "text/html; charset=utf-8";
        if (gbk_) {
            content = Gbk(body);
            const std::string meta = "charset=\"utf-8\"";
            if (auto at = content.find(meta); at != std::string::npos)
                content.replace(at, meta.size(), "charset=\"gbk\"");
            type = "text/html";
        }
        std::string answer = test::OkResponse(content, {"Content-Type: " + type});
        if (body == kNotFound) answer.replace(0, answer.find("\r\n"), "HTTP/1.1 404 Not Found");
        return {.bytes = answer, .keepOpen = true};
    }

    // The request targets, sorted: a job's pages are on their way side by side, so the order in
    // which they arrive is not fixed.
    std::vector<std::string> Targets() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> targets = targets_;
        std::sort(targets.begin(), targets.end());
        return targets;
    }
    std::vector<Text> Rows() {
        std::vector<Text> rows;
        for (int i = 0; i < results_.RowCount(); ++i) rows.push_back(results_.RowText(i));
        return rows;
    }
    void Run(void (*job)(HarvestContext&), std::string address, std::string pages = "1") {
        window_.SetEditBox(EditBox::Address, std::move(address));
        window_.SetEditBox(EditBox::PageCount, std::move(pages));
        job(context_);
    }

    std::mutex mutex_;
    std::vector<std::string> targets_;
    std::function<void(const std::string& target)> onRequest_;
    std::atomic<bool> gbk_{false};
    test::RawHttpServer server_{[this](const std::string& request) { return Answer(request); }};
    FailingWindow window_;
    ResultList results_;
    HarvestContext context_{window_, results_, "."};
};

TEST_F(HarvestJobs, EmailJobFetchesEveryPageAndListsEveryAddressInOrder) {
    results_.AppendRow("left over from before");
    Run(HarvestEmails, server_.Url("/p/thread"), "3");

    EXPECT_EQ(Targets(),
              (std::vector<std::string>{"/p/thread?pn=1", "/p/thread?pn=2", "/p/thread?pn=3"}));
    EXPECT_EQ(Rows(), Concat(kPage1Emails, kPage2Emails));
    EXPECT_EQ(window_.StatusTexts(),
              (std::vector<Text>{Status("正在采集"), Status("采集第1页"), Status("采集第2页"),
                                 Status("采集第3页"), Status("已采集：8")}));
}

TEST_F(HarvestJobs, GbkAndUtf8PagesGiveTheSameRows) {
    Run(HarvestEmails, server_.Url("/p/thread"), "2");
    const std::vector<Text> fromUtf8 = Rows();
    gbk_ = true;
    Run(HarvestEmails, server_.Url("/p/thread"), "2");
    EXPECT_EQ(Rows(), fromUtf8);
    EXPECT_EQ(fromUtf8, Concat(kPage1Emails, kPage2Emails));
}

TEST_F(HarvestJobs, PageCountIsReadAsItsLeadingNumber) {
    struct Case {
        std::string pages;
        int requests;
    };
    for (const Case& c : {Case{"", 0}, Case{"0", 0}, Case{"-2", 0}, Case{"abc", 0},
                          Case{Gbk("2页"), 2}, Case{Gbk("１"), 1}}) {
        targets_.clear();
        results_.AppendRow("old row");
        Run(HarvestEmails, server_.Url("/p/thread"), c.pages);
        EXPECT_EQ(static_cast<int>(Targets().size()), c.requests) << c.pages;
        if (c.requests == 0) {
            EXPECT_EQ(results_.RowCount(), 0) << c.pages;
            EXPECT_EQ(window_.StatusTexts().back(), Status("已采集：0")) << c.pages;
        }
    }
}

// The count is fixed before the first page: emptying the box or typing another count while the
// pages are fetched changes nothing for the running job.
TEST_F(HarvestJobs, PageCountIsTakenOnceBeforeTheFirstPage) {
    for (const std::string edit : {"", "1", "5"}) {
        targets_.clear();
        onRequest_ = [this, edit](const std::string&) {
            window_.SetEditBox(EditBox::PageCount, edit);
        };
        Run(HarvestEmails, server_.Url("/p/thread"), "3");
        EXPECT_EQ(Targets(),
                  (std::vector<std::string>{"/p/thread?pn=1", "/p/thread?pn=2", "/p/thread?pn=3"}))
            << edit;
        EXPECT_EQ(window_.StatusTexts().back(), Status("已采集：8")) << edit;
    }
}

// The address is taken as typed: a question mark already in it still gets "?pn=" behind it, and
// an edit made while the job runs applies to the pages requested after it: the first six pages
// are on their way at once, the seventh is requested when one of them is done. (A raw server,
// because the request line is kept exactly as it arrived.)
TEST_F(HarvestJobs, AddressBoxIsReadAfreshForEveryPageAndNothingIsStripped) {
    std::atomic<bool> edited{false};
    test::RawHttpServer raw([&](const std::string&) {
        while (!edited) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // hold pages
        return test::RawAnswer{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"};
    });
    window_.SetEditBox(EditBox::Address, raw.Url("/p/thread?x=1"));
    window_.SetEditBox(EditBox::PageCount, "8");
    StartEmailJob(context_);
    while (raw.Requests().size() < 6) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    window_.SetEditBox(EditBox::Address, raw.Url("/p/other"));
    edited = true;
    window_.JoinThreads();

    std::vector<std::string> lines;
    for (const std::string& request : raw.Requests())
        lines.push_back(request.substr(0, request.find("\r\n")));
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> expected;
    for (int page = 1; page <= 8; ++page) {
        expected.push_back(std::string("GET ") + (page <= 6 ? "/p/thread?x=1" : "/p/other") +
                           "?pn=" + std::to_string(page) + " HTTP/1.1");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
}

// A 404 page is a response and is searched; a page without any response adds nothing and is
// counted in the final status.
TEST_F(HarvestJobs, ErrorPagesAreSearchedAndUnreachablePagesAreCounted) {
    Run(HarvestEmails, server_.Url("/p/thread"), "4");  // page 4 answers 404
    EXPECT_EQ(Rows().back(), "webmaster@forum.example");
    EXPECT_EQ(window_.StatusTexts().back(), Status("已采集：9"));

    Run(HarvestEmails, "http://127.0.0.1:1/p/thread", "2");  // nothing listens on port 1
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(window_.StatusTexts().back(), Status("已采集：0（2页打开失败）"));
    EXPECT_EQ(window_.StatusTexts()[window_.StatusTexts().size() - 2], Status("采集第2页"));

    Run(HarvestQqNumbers, "http://127.0.0.1:1/p/qq");
    EXPECT_EQ(window_.StatusTexts().back(), Status("已采集：0（1页打开失败）"));
}

// Each of a job's fetchers keeps its connection: twelve pages come over at most six.
TEST_F(HarvestJobs, PagesOfAJobShareAtMostSixConnections) {
    Run(HarvestEmails, server_.Url("/p/thread"), "12");
    EXPECT_EQ(Targets().size(), 12u);
    std::set<int> clientPorts;
    for (const test::RawRequest& request : server_.RequestsWithPorts())
        clientPorts.insert(request.clientPort);
    EXPECT_LE(clientPorts.size(), 6u);
}

// The fragment names a place in the page: the page number goes behind the address without it.
TEST_F(HarvestJobs, FragmentIsLeftOutOfEveryPageAddress) {
    Run(HarvestEmails, server_.Url("/p/thread#top?x"), "2");
    Run(HarvestQqNumbers, server_.Url("/p/qq?kw=1#post-3"));
    EXPECT_EQ(Targets(),
              (std::vector<std::string>{"/p/qq?kw=1", "/p/thread?pn=1", "/p/thread?pn=2"}));
    EXPECT_EQ(Rows(), kPage1Qq);
}

TEST_F(HarvestJobs, QqJobFetchesTheAddressAsTypedOnceAndIgnoresThePageCount) {
    Run(HarvestQqNumbers, server_.Url("/p/qq?kw=1"), "3");
    EXPECT_EQ(Targets(), (std::vector<std::string>{"/p/qq?kw=1"}));
    EXPECT_EQ(Rows(), kPage1Qq);
    EXPECT_EQ(window_.StatusTexts(), (std::vector<Text>{Status("正在采集"), Status("已采集：8")}));
}

struct ThrowCase {
    const char* name;
    void (*job)(HarvestContext&);
    Text call;  // the window call that throws, and the how-manyeth time
    int nth;
    std::vector<std::string> targets;
    std::vector<Text> rows;
    std::vector<Text> statuses;
};

void PrintTo(const ThrowCase& c, std::ostream* os) { *os << c.name; }

class ThrowingJob : public HarvestJobs, public testing::WithParamInterface<ThrowCase> {};

// A throw on a fetcher's thread (page 2's address read) or on the job's (page 2's status) ends
// that page as failed and the job goes on; one in the job's own steps (reading the page count,
// the QQ job's address) ends the job as failed. Rows found stay, nothing hangs or ends the
// program, and the final status counts the failure.
TEST_P(ThrowingJob, EndsThePageOrTheJobAsFailed) {
    const ThrowCase& c = GetParam();
    window_.FailAt(c.call, c.nth);
    Run(c.job, server_.Url(c.job == HarvestEmails ? "/p/thread" : "/p/qq"), "3");
    EXPECT_EQ(Targets(), c.targets);
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_EQ(window_.StatusTexts(), c.statuses);
}

INSTANTIATE_TEST_SUITE_P(
    Throws, ThrowingJob,
    testing::Values(ThrowCase{"AddressReadOfPage2",
                              HarvestEmails,
                              "Address",
                              2,
                              {"/p/thread?pn=1", "/p/thread?pn=3"},
                              kPage1Emails,
                              {Status("正在采集"), Status("采集第1页"), Status("采集第2页"),
                               Status("采集第3页"), Status("已采集：6（1页打开失败）")}},
                    ThrowCase{"StatusOfPage2",
                              HarvestEmails,
                              Status("采集第2页"),
                              1,
                              {"/p/thread?pn=1", "/p/thread?pn=2", "/p/thread?pn=3"},
                              Concat(kPage1Emails, kPage2Emails),
                              {Status("正在采集"), Status("采集第1页"), Status("采集第3页"),
                               Status("已采集：8（1页打开失败）")}},
                    ThrowCase{"PageCountRead",
                              HarvestEmails,
                              "PageCount",
                              2,
                              {},
                              {},
                              {Status("正在采集"), Status("已采集：0（1页打开失败）")}},
                    ThrowCase{"QqAddressRead",
                              HarvestQqNumbers,
                              "Address",
                              1,
                              {},
                              {},
                              {Status("正在采集"), Status("已采集：0（1页打开失败）")}}),
    [](const auto& info) { return info.param.name; });

// A second job empties the list while the first runs; from then on both append, and the job that
// ends last writes the final count of all rows.
TEST_F(HarvestJobs, JobStartedWhileAnotherRunsEmptiesTheListAndTheirRowsMix) {
    std::mutex gate;
    std::condition_variable opened;
    bool secondDone = false;
    onRequest_ = [&](const std::string& target) {
        if (!target.ends_with("?pn=2")) return;
        std::unique_lock lock(gate);  // hold page 2 of the first job until the second has ended
        opened.wait(lock, [&] { return secondDone; });
    };
    window_.SetEditBox(EditBox::Address, server_.Url("/p/thread"));
    window_.SetEditBox(EditBox::PageCount, "2");
    StartEmailJob(context_);
    // Page 1 is listed (its status follows its rows) while page 2 is held.
    auto pageOneListed = [this] {
        const std::vector<Text> statuses = window_.StatusTexts();
        return std::find(statuses.begin(), statuses.end(), Status("采集第1页")) != statuses.end();
    };
    while (!pageOneListed()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    window_.SetEditBox(EditBox::Address, server_.Url("/p/qq"));
    HarvestQqNumbers(context_);
    {
        std::lock_guard lock(gate);
        secondDone = true;
    }
    opened.notify_all();
    window_.JoinThreads();

    // The QQ job's rows, then the e-mail job's second page (its own address box, read for page 2
    // before the QQ job changed it).
    EXPECT_EQ(Rows(), Concat(kPage1Qq, kPage2Emails));
    EXPECT_EQ(window_.StatusTexts().back(), Status("已采集：10"));
}

// The context's request settings reach the page requests of both jobs: a page served over TLS
// with a certificate made here opens only when the context trusts that certificate, and a body
// limit set in the context cuts the page there (the address and number behind it are not seen).
class HarvestJobsSettings : public testing::Test {
  protected:
    struct Case {
        bool trusted;
        std::optional<std::size_t> bodyLimit;
        std::vector<Text> qqRows;
        std::vector<Text> emailRows;
    };

    void SetUp() override {
        server_.Routes().Get("/q", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(page_, "text/html");
        });
        server_.Start();
    }

    // Both jobs over the one page, each with a window and a list of its own.
    void Check(const Case& c) {
        for (const bool qq : {true, false}) {
            FakeWindow window;
            ResultList results;
            HarvestContext context{window, results, "."};
            if (c.trusted) context.pageRequests.extraCaFile = tls_.certFile;
            context.pageRequests.bodyLimitBytes = c.bodyLimit;
            window.SetEditBox(EditBox::Address, server_.Url("/q"));
            window.SetEditBox(EditBox::PageCount, "1");
            qq ? HarvestQqNumbers(context) : HarvestEmails(context);

            const std::vector<Text>& expected = qq ? c.qqRows : c.emailRows;
            std::vector<Text> rows;
            for (int i = 0; i < results.RowCount(); ++i) rows.push_back(results.RowText(i));
            EXPECT_EQ(rows, expected) << "trusted " << c.trusted << ", QQ job " << qq;
            EXPECT_EQ(window.StatusTexts().back(),
                      c.trusted ? Status("已采集：" + std::to_string(expected.size()))
                                : Status("已采集：0（1页打开失败）"))
                << "trusted " << c.trusted << ", QQ job " << qq;
        }
    }

    test::TempDir dir_;
    test::TlsFiles tls_ = test::MakeSelfSignedCertificate(dir_.Path());
    test::LocalHttpServer server_{tls_};
    const std::string page_ = "a@b.com 123456789" + std::string(4096, ' ') + "c@d.com 987654321";
};

TEST_F(HarvestJobsSettings, TheContextsTrustAndBodyLimitReachThePageRequests) {
    const Case cases[] = {
        {true, std::nullopt, {"123456789", "987654321"}, {"a@b.com", "c@d.com"}},
        {true, 1024, {"123456789"}, {"a@b.com"}},
    };
    for (const Case& c : cases) Check(c);
}

TEST_F(HarvestJobsSettings, AnUntrustedCertificateFailsThePage) {
    QM_SKIP_UNLESS_TLS_REFUSES();
    Check({false, std::nullopt, {}, {}});
}

}  // namespace
}  // namespace qm
