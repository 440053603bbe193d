// The two harvest jobs: e-mail addresses over a range of thread pages, QQ numbers from one page.
// Each runs on a thread of its own, reads its inputs from the window while it runs, appends one
// row per match in the order found, and reports progress in the status label. The e-mail job
// keeps the next pages' requests on their way while it searches (FetchAhead) and still searches
// and lists the pages in page order.
#include "harvest/harvest_jobs.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "harvest/fetch_ahead.h"
#include "harvest/harvest_patterns.h"
#include "harvest/host_gate.h"
#include "harvest/page_decoding.h"
#include "harvest/user_texts.h"
#include "net/http_settings.h"
#include "net/url.h"
#include "qm_platform.h"
#include "regex/regex_object.h"
#include "text/text.h"

#if HAVE_MALLOPT
#include <malloc.h>
#endif

namespace qm {

namespace {

constexpr std::string_view kPageMarker = "?pn=";

// Page-sized buffers (bodies, decoded text, match lists) are given back to the system when a
// page is done. glibc serves blocks from 128 KiB up with mmap only until the first such block is
// freed; after that it raises the threshold up to 32 MiB, and blocks below it stay in the heap of
// whichever thread made them once freed: the memory of big pages stays with the process, and
// spread over the fetchers' heaps. A fixed threshold keeps every such block mapped on its own.
// Windows' heap already gives each large block (about a megabyte and more) its own mapping,
// returned when the block is freed, and has no such setting.
void KeepBigBlocksMapped() {
#if HAVE_MALLOPT
    static std::once_flag once;
    std::call_once(once, [] { (void)mallopt(M_MMAP_THRESHOLD, 128 * 1024); });
#endif
}

// The HTTP layer's settings for the jobs' page requests: its own defaults, with the fields the
// context sets in their place.
HttpSettings RequestSettings(const PageRequestSettings& page) {
    HttpSettings settings;
    settings.extraCaFile = page.extraCaFile;
    if (page.totalTimeoutMs) settings.totalTimeoutMs = *page.totalTimeoutMs;
    if (page.bodyLimitBytes) settings.bodyLimitBytes = *page.bodyLimitBytes;
    return settings;
}

// Requests one page with the given limits and trust, its body cut at bodyLimit.
PageResponse FetchPage(const HttpSettings& settings, const Text& address, std::size_t bodyLimit) {
    HttpSettings limited = settings;
    limited.bodyLimitBytes = bodyLimit;
    PageResponse page;
    HttpOutcome outcome;
    page.body = HttpRequest(address, {.returnedHeaders = &page.headers}, limited, &outcome);
    // Not opened: no response at all (refused, unknown name, TLS refused, time-out or limit
    // before the status line), or a transfer that failed behind the header block (a body closed,
    // reset, timed out or undecodable before its end).
    page.opened = outcome.gotResponse && !outcome.bodyShort;
    page.cutAtLimit = outcome.bodyCut;
    return page;
}

// Finds the pattern's matches in a fetched page and appends each as a row. A page that could not
// be fetched has no text and so adds no rows; one cut short keeps the rows of what arrived.
// Returns whether the page counts as opened.
bool SearchPage(HarvestContext& context, RegexObject& regex, std::string_view pattern,
                PageResponse page) {
    // The body is freed as it is decoded and its units go to the search without a copy.
    regex.Create(pattern, DecodePageUnits(std::move(page.body), page.headers));
    const int count = regex.GetMatchCount();
    for (int m = 1; m <= count; ++m) context.results.AppendRow(regex.GetMatchText(m));
    regex.ReleaseSubject();  // let go of the page before the next one arrives
    return page.opened;
}

// Runs one step of a job; false when it threw. A job's thread is the outermost frame of its work:
// nothing it does may end the program, so a throw ends the step, and the caller counts it.
template <typename Step>
bool Completes(Step&& step) {
    try {
        step();
        return true;
    } catch (...) {
        return false;
    }
}

// How far a job got, for its final status; its address also names the job in its reports.
struct JobTally {
    std::int64_t pageCount = 0;  // the pages it is to fetch, once known
    std::int64_t pagesDone = 0;
    std::int64_t failedPages = 0;

    // A throw outside the steps of a page ended the job: the pages it did not get to count as
    // failed, and one at least, so the status says that the job did not finish.
    void EndedEarly() { failedPages += std::max<std::int64_t>(pageCount - pagesDone, 1); }
};

// "已采集：" + the row count, and "（M页打开失败）" behind it when M pages failed. The job's last
// report, with that text, goes first: the status is the job's last window call, so once it
// shows, the job no longer touches the window. A throw here leaves nothing more to show.
void ShowFinalCount(HarvestContext& context, const JobTally& tally) {
    (void)Completes([&] {
        Text status = Text(texts::kHarvested) + ToText(context.results.RowCount());
        if (tally.failedPages > 0) {
            status += Text(texts::kFailedPagesPrefix) + ToText(tally.failedPages) +
                      Text(texts::kFailedPagesSuffix);
        }
        context.window.ReportJob({.job = &tally, .ended = true, .finalStatus = status});
        context.window.SetStatusText(status);
    });
}

// One page on the job's thread: taken over, searched, its rows listed, its status shown and
// reported. A throw in these steps (no memory for the page's text, say) ends the page as failed;
// the rows it listed stay, and the job goes on with the next page.
bool HarvestPage(HarvestContext& context, RegexObject& regex, FetchAhead& ahead,
                 const JobTally& tally, std::int64_t page) {
    bool opened = false;
    const bool searched =
        Completes([&] { opened = SearchPage(context, regex, kEmailPattern, ahead.Take(page)); });
    const bool shown = Completes([&] {
        context.window.SetStatusText(Text(texts::kPagePrefix) + ToText(page) +
                                     Text(texts::kPageSuffix));
        context.window.ReportJob({.job = &tally, .pagesDone = page, .pageCount = tally.pageCount});
    });
    return opened && searched && shown;
}

void HarvestEmailPages(HarvestContext& context, JobTally& tally) {
    RegexObject regex;
    context.window.SetStatusText(Text(texts::kHarvesting));
    context.results.DeleteAllRows();
    if (context.window.ReadEditBox(EditBox::PageCount).empty()) return;
    // The box is read to see that it holds something, then again for the count, which is then
    // fixed: editing the box later does not change this job.
    const std::int32_t pages = ToInt(context.window.ReadEditBox(EditBox::PageCount));
    if (pages > 0) tally.pageCount = pages;
    context.window.ReportJob({.job = &tally, .pageCount = pages});
    if (pages <= 0) return;
    // The address box is read afresh for each page's request, so an edit applies to the pages
    // requested after it. A typed "#fragment" would swallow the page number: it is dropped.
    auto addressOf = [&context](std::int64_t page) {
        return UrlWithoutFragment(context.window.ReadEditBox(EditBox::Address)) +
               Text(kPageMarker) + ToText(page);
    };
    const HttpSettings settings = RequestSettings(context.pageRequests);
    auto fetch = [settings](const Text& address, std::size_t bodyLimit) {
        return FetchPage(settings, address, bodyLimit);
    };
    FetchAhead ahead(pages, addressOf, fetch, HostGate::Process(),
                     {.aheadBytes = context.fetchAheadBytes, .pageBytes = settings.bodyLimitBytes});
    for (std::int64_t page = 1; page <= pages; ++page) {
        if (!HarvestPage(context, regex, ahead, tally, page)) ++tally.failedPages;
        tally.pagesDone = page;
    }
}

// The one page, fetched on the job's own thread; it still takes one of its host's places. A throw
// while it is fetched makes it a page that got no response.
bool HarvestQqPage(HarvestContext& context, const JobTally& tally) {
    RegexObject regex;
    context.window.SetStatusText(Text(texts::kHarvesting));
    context.results.DeleteAllRows();
    context.window.ReportJob({.job = &tally});
    const Text address = UrlWithoutFragment(context.window.ReadEditBox(EditBox::Address));
    HostGate& gate = HostGate::Process();
    const std::uint64_t job = gate.NewJob();
    PageResponse page;
    const bool fetched = Completes([&] {
        const HostGate::Pass pass = gate.Enter(HostOf(address), job);
        const HttpSettings settings = RequestSettings(context.pageRequests);
        page = FetchPage(settings, address, settings.bodyLimitBytes);
    });
    gate.ForgetJob(job);
    if (!fetched) page = PageResponse{};
    return SearchPage(context, regex, kQqPattern, std::move(page));
}

}  // namespace

void HarvestEmails(HarvestContext& context) {
    JobTally tally;
    const bool finished = Completes([&] {
        KeepBigBlocksMapped();
        HarvestEmailPages(context, tally);
    });
    if (!finished) tally.EndedEarly();
    ShowFinalCount(context, tally);
}

void HarvestQqNumbers(HarvestContext& context) {
    JobTally tally;
    bool opened = false;  // stays false when a throw ends the job: its one page failed
    (void)Completes([&] { opened = HarvestQqPage(context, tally); });
    tally.failedPages = opened ? 0 : 1;
    ShowFinalCount(context, tally);
}

void StartEmailJob(HarvestContext& context) {
    context.window.StartJobThread([&context] { HarvestEmails(context); });
}

void StartQqJob(HarvestContext& context) {
    context.window.StartJobThread([&context] { HarvestQqNumbers(context); });
}

}  // namespace qm
