// Duplicate removal of 1,000,000 e-mail-like rows (half of them repeats) through the result
// list, against `mawk '!seen[$0]++'` over the same lines, in one run.
//
// Usage: dedup_bench DATA_DIR. Writes DATA_DIR/dedup-1m.txt (the lines) and the awk output next
// to it, and prints Markdown table rows: | benchmark | ours | peer | ratio |. While our removal
// runs, a reader thread stands in for the window and records the longest wait for the list.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/processor_time.h"
#include "harvest/removal.h"
#include "harvest/result_list.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRows = 1000000;
constexpr int kRuns = 3;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Half the rows are distinct addresses, the other half repeat them, all in random order.
std::vector<std::string> EmailRows() {
    std::mt19937 random(2024);
    const char* const hosts[] = {"qq.com",    "163.com",     "126.com",      "sina.com",
                                 "gmail.com", "hotmail.com", "yahoo.com.cn", "foxmail.com"};
    std::vector<std::string> rows;
    rows.reserve(kRows);
    for (int k = 0; k < kRows / 2; ++k) {
        std::string name;
        const int letters = 4 + static_cast<int>(random() % 8);
        for (int c = 0; c < letters; ++c) name += static_cast<char>('a' + random() % 26);
        rows.push_back(name + std::to_string(k) + "@" + hosts[random() % 8]);
    }
    for (int k = 0; k < kRows / 2; ++k) rows.push_back(rows[random() % (kRows / 2)]);
    std::shuffle(rows.begin(), rows.end(), random);
    return rows;
}

struct OurRun {
    double seconds;
    double longestWaitMs;      // of a list reader while the removal ran
    double longestIdleWaitMs;  // of the same reader as long again, with no removal running
    int remaining;
};

// A stand-in for the window: every 0.2 ms until stopped, reads the row count and one row, then
// does what the list's view does on a pass of the event loop (takes the change notice, copies a
// block of 256 rows around a row); returns the longest time one such round took.
double LongestReaderWait(qm::ResultList& list, const std::atomic<bool>& stop) {
    std::mt19937 random(1);
    std::vector<qm::Text> block;
    double longest = 0;
    while (!stop.load()) {
        const auto start = Clock::now();
        const int count = list.RowCount();
        (void)list.RowText(count > 0 ? static_cast<int>(random() % count) : 0);
        const int shown = list.TakeChanges().rowCount;
        block.clear();
        list.CopyRows(list.Generation(), shown > 0 ? static_cast<int>(random() % shown) : 0, 256,
                      block);
        longest = std::max(longest, Seconds(Clock::now() - start));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return longest * 1000;
}

OurRun RunOurs(const std::vector<std::string>& rows) {
    qm::ResultList list;
    for (const std::string& row : rows) list.AppendRow(row);
    OurRun run{};
    std::atomic<bool> stop{false};
    std::thread reader([&] { run.longestWaitMs = LongestReaderWait(list, stop); });
    const auto start = Clock::now();
    qm::RemoveDuplicates(list, 0);
    run.seconds = Seconds(Clock::now() - start);
    stop.store(true);
    reader.join();
    run.remaining = list.RowCount();

    // The machine's own share of such waits (other processes, scheduling).
    stop.store(false);
    std::thread idleReader([&] { run.longestIdleWaitMs = LongestReaderWait(list, stop); });
    std::this_thread::sleep_for(std::chrono::duration<double>(run.seconds));
    stop.store(true);
    idleReader.join();
    return run;
}

// Wall time of mawk over the file, its output going to outPath; negative when it cannot run.
double RunAwk(const std::string& inPath, const std::string& outPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    char program[] = "mawk";
    char script[] = "!seen[$0]++";
    std::string input = inPath;
    char* argv[] = {program, script, input.data(), nullptr};
    const auto start = Clock::now();
    pid_t pid;
    const int spawned = posix_spawnp(&pid, "mawk", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = Seconds(Clock::now() - start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

int CountLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return static_cast<int>(std::count(std::istreambuf_iterator<char>(in), {}, '\n'));
}

}  // namespace

using qm::bench::Median;

int main(int argc, char** argv) {
    const std::string dataDir = argc > 1 ? argv[1] : "bench/data";
    const std::string linesPath = dataDir + "/dedup-1m.txt";
    const std::string awkPath = dataDir + "/dedup-1m-awk.txt";
    const std::vector<std::string> rows = EmailRows();
    {
        std::ofstream out(linesPath, std::ios::binary);
        for (const std::string& row : rows) out << row << '\n';
        if (!out) {
            std::fprintf(stderr, "dedup_bench: cannot write %s\n", linesPath.c_str());
            return 1;
        }
    }

    std::vector<double> ours, awk;
    double longestWaitMs = 0, longestIdleWaitMs = 0;
    int remaining = 0;
    for (int run = 0; run < kRuns; ++run) {
        const OurRun result = RunOurs(rows);
        ours.push_back(result.seconds);
        longestWaitMs = std::max(longestWaitMs, result.longestWaitMs);
        longestIdleWaitMs = std::max(longestIdleWaitMs, result.longestIdleWaitMs);
        remaining = result.remaining;
        awk.push_back(RunAwk(linesPath, awkPath));
        if (awk.back() < 0) {
            std::fprintf(stderr, "dedup_bench: mawk did not run\n");
            return 1;
        }
    }
    if (remaining != CountLines(awkPath)) {
        std::fprintf(stderr, "dedup_bench: %d rows remain, mawk printed %d lines\n", remaining,
                     CountLines(awkPath));
        return 1;
    }
    const double oursSeconds = Median(ours), awkSeconds = Median(awk);
    std::printf(
        "| duplicate removal, 1,000,000 e-mail rows (half repeats), vs `mawk '!seen[$0]++'` "
        "| %.2f s | %.2f s | %.2f |\n",
        oursSeconds, awkSeconds, oursSeconds / awkSeconds);
    std::printf(
        "| longest wait of a list reader during that removal (peer: same reader, list idle) "
        "| %.1f ms | %.1f ms | — |\n",
        longestWaitMs, longestIdleWaitMs);
    return 0;
}
