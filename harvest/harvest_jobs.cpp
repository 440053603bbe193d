// The two harvest jobs: e-mail addresses over a range of thread pages, QQ numbers from one page.
// Each runs on a thread of its own, reads its inputs from the window while it runs, appends one
// row per match in the order found, and reports progress in the status label.
#include <cstdint>
#include <string_view>

#include "harvest/harvest.h"
#include "harvest/harvest_patterns.h"
#include "harvest/page_decoding.h"
#include "harvest/user_texts.h"
#include "net/http_settings.h"
#include "net/url.h"
#include "regex/regex_object.h"
#include "text/text.h"

namespace qm {

namespace {

constexpr std::string_view kPageMarker = "?pn=";

// Fetches one page, finds the pattern's matches in it and appends each as a row. A page that
// cannot be fetched has no text and so adds no rows. False when the page got no response at all
// (refused, unknown name, TLS refused, time-out or limit before the status line) or when its
// transfer failed behind the header block (a body closed, reset, timed out or undecodable before
// its end); the rows found in the part that arrived stay.
bool HarvestPage(HarvestContext& context, RegexObject& regex, std::string_view pattern,
                 const Text& address) {
    Text headers;
    HttpOutcome outcome;
    Bytes body =
        HttpRequest(address, {.returnedHeaders = &headers}, context.httpSettings, &outcome);
    // The body is freed as it is decoded and its units go to the search without a copy.
    regex.Create(pattern, DecodePageUnits(std::move(body), headers));
    const int count = regex.GetMatchCount();
    for (int m = 1; m <= count; ++m) context.results.AppendRow(regex.GetMatchText(m));
    regex.ReleaseSubject();  // let go of the page before the next one arrives
    return outcome.gotResponse && !outcome.bodyShort;
}

// "已采集：" + the row count, and "（M页打开失败）" behind it when M pages got no response. The
// job's last report, with that text, goes first: the status is the job's last window call, so
// once it shows, the job no longer touches the window.
void ShowFinalCount(HarvestContext& context, const void* job, std::int64_t failedPages) {
    Text status = Text(texts::kHarvested) + ToText(context.results.RowCount());
    if (failedPages > 0) {
        status +=
            Text(texts::kFailedPagesPrefix) + ToText(failedPages) + Text(texts::kFailedPagesSuffix);
    }
    context.window.ReportJob({.job = job, .ended = true, .finalStatus = status});
    context.window.SetStatusText(status);
}

}  // namespace

void HarvestEmails(HarvestContext& context) {
    RegexObject regex;
    context.window.SetStatusText(Text(texts::kHarvesting));
    context.results.DeleteAllRows();
    std::int64_t failedPages = 0;
    if (!context.window.ReadEditBox(EditBox::PageCount).empty()) {
        // The box is read to see that it holds something, then again for the count, which is
        // then fixed: editing the box later does not change this job.
        const std::int32_t pages = ToInt(context.window.ReadEditBox(EditBox::PageCount));
        context.window.ReportJob({.job = &regex, .pageCount = pages});
        for (std::int64_t page = 1; page <= pages; ++page) {
            // The address box is read afresh for every page, so an edit applies to the next one.
            // A typed "#fragment" would swallow the page number: it is dropped.
            const Text address = UrlWithoutFragment(context.window.ReadEditBox(EditBox::Address)) +
                                 Text(kPageMarker) + ToText(page);
            if (!HarvestPage(context, regex, kEmailPattern, address)) ++failedPages;
            context.window.SetStatusText(Text(texts::kPagePrefix) + ToText(page) +
                                         Text(texts::kPageSuffix));
            context.window.ReportJob({.job = &regex, .pagesDone = page, .pageCount = pages});
        }
    }
    ShowFinalCount(context, &regex, failedPages);
}

void HarvestQqNumbers(HarvestContext& context) {
    RegexObject regex;
    context.window.SetStatusText(Text(texts::kHarvesting));
    context.results.DeleteAllRows();
    context.window.ReportJob({.job = &regex});
    const Text address = UrlWithoutFragment(context.window.ReadEditBox(EditBox::Address));
    ShowFinalCount(context, &regex, HarvestPage(context, regex, kQqPattern, address) ? 0 : 1);
}

void StartEmailJob(HarvestContext& context) {
    context.window.StartJobThread([&context] { HarvestEmails(context); });
}

void StartQqJob(HarvestContext& context) {
    context.window.StartJobThread([&context] { HarvestQqNumbers(context); });
}

}  // namespace qm
