// RegexObject against a reference ECMAScript engine (nodejs, run as ecma_oracle.js) on random
// cases: whether the pattern compiles, the match list, every group's text, the byte positions
// GetMatchText and GetSubmatchText report, GetSubmatchCount and Replace must all agree.
//
// Each run draws a new seed and prints it; QM_REGEX_DIFF_SEED=<seed> replays a run and
// QM_REGEX_DIFF_CASES=<n> changes how many cases it makes. Cases the reference engine cannot
// finish within its time limit are left out and counted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "regex/regex_object.h"
#include "tests/regex/ecma_case_generator.h"
#include "text/codepage.h"

extern char** environ;

namespace qm {
namespace {

using test::EcmaCase;
using test::EcmaCaseGenerator;

// Sanitizer builds run far slower; they check memory and undefined behaviour, for which fewer
// cases suffice.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kDefaultCases = 2000;
#else
constexpr int kDefaultCases = 20000;
#endif
constexpr int kBatch = 2000;  // cases per reference process
constexpr int kPrinted = 30;  // mismatches printed in full; the rest are only counted

// ---- Talking to the reference engine -------------------------------------------------------

// A JSON string literal of s, in ASCII: what the reference script reads, and readable in a
// mismatch report.
std::string Quoted(std::u16string_view s) {
    std::string out = "\"";
    for (char16_t c : s) {
        if (c == u'"' || c == u'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == u'\r') {
            out += "\\r";
        } else if (c == u'\n') {
            out += "\\n";
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out + "\"";
}

std::string CaseLine(const EcmaCase& c) {
    return "{\"p\":" + Quoted(c.ReferencePattern()) + ",\"f\":\"" + c.Flags() +
           "\",\"s\":" + Quoted(c.subject) + ",\"r\":" + Quoted(c.replacement) + "}\n";
}

// Runs the reference script over the given input lines; its standard output, or nothing when
// it could not be run or did not exit cleanly.
std::optional<std::string> RunReference(const std::string& input) {
    const std::filesystem::path inputFile =
        std::filesystem::temp_directory_path() /
        ("qm_regex_diff_" + std::to_string(getpid()) + ".jsonl");
    std::ofstream(inputFile, std::ios::binary) << input;

    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inputFile.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::string node = QM_NODE_PATH, script = QM_ECMA_ORACLE_PATH;
    char* argv[] = {node.data(), script.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, node.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);

    std::string output;
    if (spawned == 0) {
        std::array<char, 65536> buf;
        for (ssize_t n; (n = read(out[0], buf.data(), buf.size())) != 0;) {
            if (n < 0) break;
            output.append(buf.data(), static_cast<std::size_t>(n));
        }
    }
    close(out[0]);
    int status = 0;
    const bool exited = spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                        WEXITSTATUS(status) == 0;
    std::filesystem::remove(inputFile);
    if (!exited) return std::nullopt;
    return output;
}

std::u16string ToU16(const QString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()),
                          static_cast<std::size_t>(s.size()));
}

// ---- One answer, from either side, in the object's terms ------------------------------------

struct Answer {
    bool compiled = false;
    struct Match {
        Text value;
        int position = 0;
        std::vector<Text> groups;  // a group that took no part is empty
        std::vector<int> groupPositions;
    };
    std::vector<Match> matches;
    int submatchCount = 0;
    Text replaced;
};

// What the object promises as the position of a needle in a match whose UTF-16 offset is
// firstIndex: search the subject's code page 936 bytes, case-sensitively and stepping over
// double-byte characters whole, for the needle from the byte position firstIndex (counted from
// 1, moved forward to a character boundary); the position found less one. An empty needle is
// found at 1 when any bytes remain to be searched. Not found: -1 less one.
int ExpectedPosition(std::string_view subject, std::string_view needle, int firstIndex) {
    auto unitLength = [&](std::size_t i) {
        return static_cast<unsigned char>(subject[i]) >= 0x80 && i + 1 < subject.size() ? 2 : 1;
    };
    int found = -1;
    if (firstIndex <= 1 || static_cast<std::size_t>(firstIndex) <= subject.size()) {
        const std::size_t from = static_cast<std::size_t>(std::max(firstIndex, 1) - 1);
        std::size_t i = 0;
        while (i < from) i += unitLength(i);
        if (needle.empty()) {
            found = i < subject.size() ? 1 : -1;
        } else {
            for (; i + needle.size() <= subject.size(); i += unitLength(i)) {
                if (subject.compare(i, needle.size(), needle) == 0) {
                    found = static_cast<int>(i) + 1;
                    break;
                }
            }
        }
    }
    return found - 1;
}

// The reference engine's answer line in the object's terms; nothing when the case was left out.
std::optional<Answer> ReferenceAnswer(const EcmaCase& c, const QJsonObject& line, bool& timedOut) {
    timedOut = line.contains("timeout");
    if (timedOut) return std::nullopt;
    Answer a;
    a.compiled = line.contains("ok");
    if (!a.compiled) return a;
    const Text subject = FromUtf16(c.subject);
    const QJsonArray matches = line["m"].toArray();
    for (const QJsonValue& mv : matches) {
        const QJsonObject m = mv.toObject();
        Answer::Match match;
        const int firstIndex = m["i"].toInt();
        match.value = FromUtf16(ToU16(m["v"].toString()));
        match.position = ExpectedPosition(subject, match.value, firstIndex);
        for (const QJsonValue& g : m["g"].toArray()) {
            match.groups.push_back(g.isNull() ? Text() : FromUtf16(ToU16(g.toString())));
            match.groupPositions.push_back(
                ExpectedPosition(subject, match.groups.back(), firstIndex));
        }
        a.matches.push_back(std::move(match));
    }
    if (!a.matches.empty()) a.submatchCount = static_cast<int>(a.matches[0].groups.size());
    a.replaced = FromUtf16(ToU16(line["r"].toString()));
    return a;
}

Answer ObjectAnswer(const EcmaCase& c) {
    Answer a;
    RegexObject r;
    a.compiled = r.Create(FromUtf16(c.pattern), FromUtf16(c.subject), c.options);
    if (!a.compiled) return a;
    a.submatchCount = r.GetSubmatchCount();
    // Groups are asked for by the count the first match reports, so that a count that differs
    // between matches still shows as a difference in group texts.
    for (int i = 1; i <= r.GetMatchCount(); ++i) {
        Answer::Match match;
        match.value = r.GetMatchText(i, &match.position);
        for (int g = 1; g <= a.submatchCount; ++g) {
            int position = 0;
            match.groups.push_back(r.GetSubmatchText(i, g, &position));
            match.groupPositions.push_back(position);
        }
        a.matches.push_back(std::move(match));
    }
    a.replaced = r.Replace(FromUtf16(c.replacement));
    return a;
}

// ---- Comparing and printing -------------------------------------------------------------------

std::string Quoted(const Text& t) { return Quoted(ToUtf16(t)); }

std::string Describe(const Answer& a) {
    if (!a.compiled) return "rejected";
    std::ostringstream out;
    out << a.matches.size() << " match(es), submatch count " << a.submatchCount;
    for (const Answer::Match& m : a.matches) {
        out << "; " << Quoted(m.value) << "@" << m.position;
        if (!m.groups.empty()) {
            out << " (";
            for (std::size_t g = 0; g < m.groups.size(); ++g) {
                out << (g ? ", " : "") << Quoted(m.groups[g]) << "@" << m.groupPositions[g];
            }
            out << ")";
        }
    }
    out << "; replaced " << Quoted(a.replaced);
    return out.str();
}

// The first part in which the object's answer differs from the reference; empty when none.
std::string FirstDifference(const Answer& ours, const Answer& ref) {
    if (ours.compiled != ref.compiled) return "compiles";
    if (!ours.compiled) return {};
    if (ours.matches.size() != ref.matches.size()) return "match count";
    for (std::size_t i = 0; i < ours.matches.size(); ++i) {
        if (ours.matches[i].value != ref.matches[i].value) return "match text";
    }
    if (ours.submatchCount != ref.submatchCount) return "submatch count";
    for (std::size_t i = 0; i < ours.matches.size(); ++i) {
        if (ours.matches[i].groups != ref.matches[i].groups) return "group text";
    }
    for (std::size_t i = 0; i < ours.matches.size(); ++i) {
        if (ours.matches[i].position != ref.matches[i].position ||
            ours.matches[i].groupPositions != ref.matches[i].groupPositions) {
            return "position";
        }
    }
    if (ours.replaced != ref.replaced) return "replace";
    return {};
}

std::string Options(const RegexOptions& o) {
    auto one = [](const char* name, const std::optional<bool>& v) {
        return std::string(name) + "=" + (v ? (*v ? "true" : "false") : "default");
    };
    return one("caseSensitive", o.caseSensitive) + " " + one("multiline", o.multiline) + " " +
           one("global", o.global) + " " + one("expandQuoteMarker", o.expandQuoteMarker);
}

struct Totals {
    int cases = 0;
    int compared = 0;
    int leftOut = 0;  // the reference engine's time limit
    int rejectedByBoth = 0;
    int mismatches = 0;
    std::map<std::string, int> byKind;
};

// Compares the object with the reference on the given cases, printing the first mismatches.
void Compare(const std::vector<EcmaCase>& cases, Totals& totals) {
    std::string input;
    for (const EcmaCase& c : cases) input += CaseLine(c);
    const std::optional<std::string> output = RunReference(input);
    ASSERT_TRUE(output) << "the reference engine (" << QM_NODE_PATH << " " << QM_ECMA_ORACLE_PATH
                        << ") did not run; tools/setup.sh installs nodejs";
    std::istringstream lines(*output);
    std::string line;
    for (const EcmaCase& c : cases) {
        ASSERT_TRUE(std::getline(lines, line)) << "the reference engine answered too few cases";
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line));
        ASSERT_TRUE(doc.isObject()) << "unreadable reference answer: " << line;
        ASSERT_EQ(ToUtf16(FromUtf16(c.subject)), c.subject) << "subject outside code page 936";
        ASSERT_EQ(ToUtf16(FromUtf16(c.pattern)), c.pattern) << "pattern outside code page 936";
        ++totals.cases;
        bool timedOut = false;
        const std::optional<Answer> ref = ReferenceAnswer(c, doc.object(), timedOut);
        if (!ref) {
            ++totals.leftOut;
            continue;
        }
        ++totals.compared;
        const Answer ours = ObjectAnswer(c);
        if (!ref->compiled && !ours.compiled) ++totals.rejectedByBoth;
        const std::string kind = FirstDifference(ours, *ref);
        if (kind.empty()) continue;
        ++totals.mismatches;
        ++totals.byKind[kind];
        if (totals.mismatches <= kPrinted) {
            std::cout << "MISMATCH (" << kind << ")\n  pattern " << Quoted(c.pattern) << "  "
                      << Options(c.options) << "\n  subject " << Quoted(c.subject)
                      << "  replacement " << Quoted(c.replacement) << "\n  reference "
                      << Describe(*ref) << "\n  ours      " << Describe(ours) << "\n";
        }
    }
}

std::uint64_t SeedFromEnvironment() {
    if (const char* s = std::getenv("QM_REGEX_DIFF_SEED")) return std::strtoull(s, nullptr, 10);
    return std::random_device{}() * 0x100000000ull + std::random_device{}();
}

int CasesFromEnvironment() {
    if (const char* s = std::getenv("QM_REGEX_DIFF_CASES")) return std::atoi(s);
    return kDefaultCases;
}

TEST(RegexDifferential, RandomCasesAgreeWithTheReferenceEngine) {
    const std::uint64_t seed = SeedFromEnvironment();
    const int count = CasesFromEnvironment();
    std::cout << "seed " << seed << " (replay with QM_REGEX_DIFF_SEED=" << seed << "), " << count
              << " cases" << std::endl;
    RecordProperty("seed", std::to_string(seed));

    EcmaCaseGenerator generator(seed);
    Totals totals;
    for (int done = 0; done < count && !HasFatalFailure();) {
        std::vector<EcmaCase> batch;
        for (; done < count && static_cast<int>(batch.size()) < kBatch; ++done)
            batch.push_back(generator.Next());
        Compare(batch, totals);
    }

    std::cout << totals.cases << " cases: " << totals.compared << " compared ("
              << totals.rejectedByBoth << " rejected by both), " << totals.leftOut
              << " left out (reference time limit), " << totals.mismatches << " mismatches";
    for (const auto& [kind, n] : totals.byKind) std::cout << "; " << kind << " " << n;
    std::cout << std::endl;
    EXPECT_EQ(totals.mismatches, 0) << "seed " << seed;
    // A run that leaves most cases out compares nothing; the generator keeps patterns small
    // enough for the reference engine to finish nearly all of them.
    EXPECT_GE(totals.compared, totals.cases * 99 / 100) << "seed " << seed;
}

}  // namespace
}  // namespace qm
