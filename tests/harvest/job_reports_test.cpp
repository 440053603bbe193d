// What the harvest jobs report to the window about their course: when they start, each page
// done, and their end with the final status they show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harvest/harvest_jobs.h"
#include "support/fake_window.h"
#include "support/test_server.h"
#include "text/codepage.h"

namespace qm {
namespace {

Text Gbk(std::string_view utf8) { return FromUtf16(Utf8ToUtf16(utf8)); }

// Pages done and page count of each report, with the final status of the last.
struct Step {
    std::int64_t pagesDone;
    std::int64_t pageCount;
    bool ended;
    Text finalStatus;
    bool operator==(const Step&) const = default;
};
void PrintTo(const Step& step, std::ostream* out) {
    *out << step.pagesDone << "/" << step.pageCount << (step.ended ? " ended " : " ")
         << testing::PrintToString(step.finalStatus);
}

class JobReports : public testing::Test {
  protected:
    void SetUp() override {
        server_.Routes().Get(
            "/p/thread", [this](const httplib::Request& req, httplib::Response& res) {
                // Pages after the first announce a body and close before sending any of it, so they
                // count as pages that failed to open.
                if (failAfterFirst_ && req.get_param_value("pn") != "1") {
                    res.set_content_provider(
                        1000, "text/html",
                        [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
                    return;
                }
                res.set_content("<p>a@b.cn c@d.cn 123456789</p>", "text/html; charset=utf-8");
            });
        server_.Start();
        window_.SetEditBox(EditBox::Address, server_.Url("/p/thread"));
    }

    // The reports of a window, all of which must name one job.
    static std::vector<Step> Steps(const FakeWindow& window) {
        std::vector<Step> steps;
        const std::vector<JobReport> reports = window.JobReports();
        for (const JobReport& report : reports) {
            EXPECT_NE(report.job, nullptr);
            EXPECT_EQ(report.job, reports.front().job);
            steps.push_back({report.pagesDone, report.pageCount, report.ended, report.finalStatus});
        }
        return steps;
    }

    test::LocalHttpServer server_;
    bool failAfterFirst_ = false;
    FakeWindow window_;
    ResultList results_;
    HarvestContext context_{window_, results_, "."};
};

TEST_F(JobReports, EmailJobReportsEachPageAfterItsStatusAndEndsWithTheFinalStatus) {
    failAfterFirst_ = true;
    window_.SetEditBox(EditBox::PageCount, "3");
    HarvestEmails(context_);
    const Text final = Gbk("已采集：2（2页打开失败）");
    EXPECT_EQ(Steps(window_), (std::vector<Step>{
                                  {0, 3, false, ""},
                                  {1, 3, false, ""},
                                  {2, 3, false, ""},
                                  {3, 3, false, ""},
                                  {0, 0, true, final},
                              }));
    EXPECT_EQ(window_.StatusTexts().back(), final);
}

TEST_F(JobReports, JobsWithoutPagesReportOnlyTheirStartAndEnd) {
    struct Case {
        void (*job)(HarvestContext&);
        std::string pages;
        std::vector<Step> steps;
    };
    const Text none = Gbk("已采集：0");
    const Text qq = Gbk("已采集：1");
    for (const Case& c : {
             Case{HarvestEmails, "", {{0, 0, true, none}}},
             Case{HarvestEmails, "0", {{0, 0, false, ""}, {0, 0, true, none}}},
             Case{HarvestEmails, "-2", {{0, -2, false, ""}, {0, 0, true, none}}},
             Case{HarvestQqNumbers, "3", {{0, 0, false, ""}, {0, 0, true, qq}}},
         }) {
        FakeWindow window;
        HarvestContext context{window, results_, "."};
        window.SetEditBox(EditBox::Address, server_.Url("/p/thread"));
        window.SetEditBox(EditBox::PageCount, c.pages);
        c.job(context);
        EXPECT_EQ(Steps(window), c.steps) << c.pages;
    }
}

}  // namespace
}  // namespace qm
