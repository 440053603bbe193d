// RegexObject against a reference ECMAScript engine (nodejs, run as ecma_oracle.js) on random
// cases: whether the pattern compiles, the match list, every group's text, the byte positions
// GetMatchText and GetSubmatchText report, GetSubmatchCount and Replace must all agree, and so
// must each match's UTF-16 offset and the code units of the match and its groups (the object's
// texts are code page 936, which holds neither surrogates nor many case-table characters).
// A search of ours that a limit cut must say so (LastSearchComplete) and give a prefix of the
// reference's matches; such cases are counted apart.
//
// Each run draws a new seed and prints it; QM_REGEX_DIFF_SEED=<seed> replays a run and
// QM_REGEX_DIFF_CASES=<n> changes how many cases it makes. Cases the reference engine cannot
// finish (its time limit, or a limit of the engine) are left out and counted.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ecma_case_generator.h"
#include "reference_process.h"
#include "regex/compiled_pattern.h"
#include "regex/ecma_charset.h"
#include "regex/pcre_search.h"
#include "regex/regex_object.h"
#include "text/codepage.h"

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

// A case for the reference script; `timeoutMs` 0 leaves the script's own time limit.
std::string CaseLine(const EcmaCase& c, int timeoutMs = 0) {
    return "{\"p\":" + Quoted(c.ReferencePattern()) + ",\"f\":\"" + c.Flags() +
           "\",\"s\":" + Quoted(c.subject) + ",\"r\":" + Quoted(c.replacement) +
           (timeoutMs > 0 ? ",\"t\":" + std::to_string(timeoutMs) : std::string()) + "}\n";
}

// Runs the reference script over the given input lines; its standard output, or nothing when
// it could not be run or did not answer.
std::optional<std::string> RunReference(const std::string& input) {
    return test::RunReference(QM_NODE_PATH, QM_ECMA_ORACLE_PATH, input);
}

std::u16string ToU16(const QString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()),
                          static_cast<std::size_t>(s.size()));
}

// ---- One answer, from either side, in the object's terms ------------------------------------

struct Answer {
    bool compiled = false;
    bool complete = true;  // ours only: whether the search was not cut by a limit
    struct Match {
        Text value;
        int position = 0;
        std::vector<Text> groups;  // a group that took no part is empty
        std::vector<int> groupPositions;
    };
    std::vector<Match> matches;
    int submatchCount = 0;
    Text replaced;
    // The same matches in code units: offset, match and groups (nothing for a group that took
    // no part).
    struct Units {
        int index = 0;
        std::u16string value;
        std::vector<std::optional<std::u16string>> groups;
        bool operator==(const Units&) const = default;
    };
    std::vector<Units> units;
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
std::optional<Answer> ReferenceAnswer(const EcmaCase& c, const QJsonObject& line,
                                      bool& unfinished) {
    unfinished = line.contains("unfinished");
    if (unfinished) return std::nullopt;
    Answer a;
    a.compiled = line.contains("ok");
    if (!a.compiled) return a;
    const Text subject = FromUtf16(c.subject);
    const QJsonArray matches = line["m"].toArray();
    for (const QJsonValue& mv : matches) {
        const QJsonObject m = mv.toObject();
        Answer::Match match;
        const int firstIndex = m["i"].toInt();
        Answer::Units units{firstIndex, ToU16(m["v"].toString()), {}};
        for (const QJsonValue& g : m["g"].toArray()) {
            units.groups.push_back(g.isNull() ? std::nullopt : std::optional(ToU16(g.toString())));
        }
        a.units.push_back(std::move(units));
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

// Our matches in code units, from the search the object runs; `complete` false when a limit cut
// that search (it runs apart from the object's, so its time budget is its own).
std::vector<Answer::Units> UnitAnswer(const EcmaCase& c, bool& complete) {
    std::vector<Answer::Units> out;
    const auto pattern =
        CompiledPattern::Compile(c.ReferencePattern(), !c.options.caseSensitive.value_or(false),
                                 c.options.multiline.value_or(true));
    if (!pattern) return out;
    const MatchList m =
        FindMatches(*pattern, c.subject, {.global = c.options.global.value_or(true)});
    complete = m.complete;
    const std::u16string_view s(c.subject);
    for (int i = 0; i < m.Count(); ++i) {
        Answer::Units u{m.Start(i, 0),
                        std::u16string(s.substr(m.Start(i, 0), m.End(i, 0) - m.Start(i, 0))),
                        {}};
        for (int g = 1; g <= m.groups; ++g) {
            if (m.Start(i, g) < 0) {
                u.groups.push_back(std::nullopt);
            } else {
                u.groups.push_back(
                    std::u16string(s.substr(m.Start(i, g), m.End(i, g) - m.Start(i, g))));
            }
        }
        out.push_back(std::move(u));
    }
    return out;
}

bool InCodePage936(std::u16string_view s) { return ToUtf16(FromUtf16(s)) == s; }

Answer ObjectAnswer(const EcmaCase& c) {
    Answer a;
    RegexObject r;
    // A subject that code page 936 cannot hold is handed over as code units.
    a.compiled = InCodePage936(c.subject)
                     ? r.Create(FromUtf16(c.pattern), FromUtf16(c.subject), c.options)
                     : r.Create(FromUtf16(c.pattern), std::u16string(c.subject), c.options);
    a.complete = r.LastSearchComplete();
    if (!a.compiled) return a;
    bool unitsComplete = true;
    a.units = UnitAnswer(c, unitsComplete);
    a.complete = a.complete && unitsComplete;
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
    if (ours.units != ref.units) return "code units";
    return {};
}

// Whether a cut search gave what it promises: the reference's first matches, code unit for
// code unit, and no other.
bool IsPrefixOf(const Answer& ours, const Answer& ref) {
    return ours.compiled == ref.compiled && ours.units.size() <= ref.units.size() &&
           std::equal(ours.units.begin(), ours.units.end(), ref.units.begin());
}

std::string Options(const RegexOptions& o) {
    auto one = [](const char* name, const std::optional<bool>& v) {
        return std::string(name) + "=" + (v ? (*v ? "true" : "false") : "default");
    };
    return one("caseSensitive", o.caseSensitive) + " " + one("multiline", o.multiline) + " " +
           one("global", o.global) + " " + one("expandQuoteMarker", o.expandQuoteMarker);
}

struct Outcome {
    bool leftOut = false;  // the reference engine did not finish within its time limit
    Answer reference;
    Answer ours;
    std::string difference;  // the first part that differs; empty when they agree
};

// Both answers for each case; nothing (and why in error) when the reference engine could not
// be run or answered unreadably.
std::optional<std::vector<Outcome>> Evaluate(const std::vector<EcmaCase>& cases, std::string& error,
                                             int timeoutMs = 0) {
    std::string input;
    for (const EcmaCase& c : cases) input += CaseLine(c, timeoutMs);
    const std::optional<std::string> output = RunReference(input);
    if (!output) {
        error = std::string("the reference engine (") + QM_NODE_PATH + " " + QM_ECMA_ORACLE_PATH +
                ") did not run; tools/setup.sh installs nodejs";
        return std::nullopt;
    }
    std::vector<Outcome> outcomes;
    std::istringstream lines(*output);
    std::string line;
    for (const EcmaCase& c : cases) {
        if (!InCodePage936(c.pattern)) {
            error = "a pattern outside code page 936: " + Quoted(c.pattern);
            return std::nullopt;
        }
        const QJsonDocument doc = std::getline(lines, line)
                                      ? QJsonDocument::fromJson(QByteArray::fromStdString(line))
                                      : QJsonDocument();
        if (!doc.isObject()) {
            error = "unreadable or missing reference answer: " + line;
            return std::nullopt;
        }
        Outcome o;
        const std::optional<Answer> reference = ReferenceAnswer(c, doc.object(), o.leftOut);
        if (reference) {
            o.reference = *reference;
            o.ours = ObjectAnswer(c);
            o.difference = FirstDifference(o.ours, o.reference);
        }
        outcomes.push_back(std::move(o));
    }
    return outcomes;
}

std::string Report(const EcmaCase& c, const Outcome& o) {
    return "MISMATCH (" + o.difference + ")\n  pattern " + Quoted(c.pattern) + "  " +
           Options(c.options) + "\n  subject " + Quoted(c.subject) + "  replacement " +
           Quoted(c.replacement) + "\n  reference " + Describe(o.reference) + "\n  ours      " +
           Describe(o.ours) + "\n";
}

// Cases one step smaller than c: a span of up to four units deleted from the pattern, the
// subject or the replacement, a group's brackets dropped around its contents, an option left
// to its default.
std::vector<EcmaCase> Smaller(const EcmaCase& c) {
    std::vector<EcmaCase> out;
    auto deletions = [&](std::u16string EcmaCase::*field) {
        const std::u16string& text = c.*field;
        for (std::size_t length = 4; length >= 1; --length) {
            for (std::size_t at = 0; at + length <= text.size(); ++at) {
                out.push_back(c);
                (out.back().*field).erase(at, length);
            }
        }
    };
    const std::u16string& p = c.pattern;
    for (std::size_t open = 0; open < p.size(); ++open) {
        if (p[open] != u'(' || (open > 0 && p[open - 1] == u'\\')) continue;
        int depth = 0;
        for (std::size_t i = open; i < p.size(); ++i) {
            if (p[i] == u'\\') {
                ++i;
            } else if (p[i] == u'(') {
                ++depth;
            } else if (p[i] == u')' && --depth == 0) {
                const std::size_t head = p.compare(open, 2, u"(?") == 0 ? 3 : 1;
                out.push_back(c);
                out.back().pattern =
                    p.substr(0, open) + p.substr(open + head, i - open - head) + p.substr(i + 1);
                break;
            }
        }
    }
    deletions(&EcmaCase::pattern);
    deletions(&EcmaCase::subject);
    deletions(&EcmaCase::replacement);
    for (std::optional<bool> RegexOptions::*option :
         {&RegexOptions::caseSensitive, &RegexOptions::multiline, &RegexOptions::global}) {
        if (!(c.options.*option)) continue;
        out.push_back(c);
        out.back().options.*option = std::nullopt;
    }
    return out;
}

// The smallest case reachable from c by steps of Smaller that keeps the same kind of
// difference.
std::pair<EcmaCase, Outcome> Shrink(EcmaCase c, Outcome o) {
    for (bool smaller = true; smaller;) {
        smaller = false;
        const std::vector<EcmaCase> candidates = Smaller(c);
        std::string error;
        const auto outcomes = Evaluate(candidates, error);
        if (!outcomes) break;
        for (std::size_t i = 0; i < candidates.size() && !smaller; ++i) {
            if ((*outcomes)[i].difference == o.difference) {
                c = candidates[i];
                o = (*outcomes)[i];
                smaller = true;
            }
        }
    }
    return {c, o};
}

struct Totals {
    int cases = 0;
    int compared = 0;
    int leftOut = 0;
    int ourLimit = 0;
    int rejectedByBoth = 0;
    int mismatches = 0;
    std::map<std::string, int> byKind;
    // Compared cases whose subject holds a surrogate pair, a lone surrogate, a member of a
    // case class with more than one member, or more than 1,000 units.
    int pairs = 0, lone = 0, casePairs = 0, longSubjects = 0;
    std::set<char16_t> caseKeysSeen;  // the keys of those members
    // Compared cases whose pattern compiles, by the matcher that serves it.
    int byPcre = 0, byOwnMatcher = 0;
};

bool InCaseClass(char16_t u) {
    static const std::vector<bool> members = [] {
        std::vector<bool> out(0x10000);
        for (const auto& members : EcmaCaseGenerator::CaseClasses()) {
            for (char16_t m : members) out[m] = true;
        }
        return out;
    }();
    return members[u];
}

void CountKinds(const EcmaCase& c, Totals& totals) {
    bool pair = false, lone = false, member = false;
    const std::u16string& s = c.subject;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t u = s[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            pair = true;
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            lone = true;
        } else if (InCaseClass(u)) {
            member = member || u >= 0x80;
            totals.caseKeysSeen.insert(EcmaCaseKey(u));
        }
    }
    const std::unique_ptr<CompiledPattern> compiled =
        CompiledPattern::Compile(c.ReferencePattern(), !c.options.caseSensitive.value_or(false),
                                 c.options.multiline.value_or(true));
    if (compiled) ++(compiled->UsesOwnMatcher() ? totals.byOwnMatcher : totals.byPcre);
    totals.pairs += pair;
    totals.lone += lone;
    totals.casePairs += member;
    totals.longSubjects += s.size() > 1000;
}

// Compares the object with the reference on the given cases, printing the first mismatches.
// With QM_REGEX_DIFF_SHRINK=<file>, each printed mismatch is also shrunk to a smallest case
// that still differs the same way, and that case is appended to the file as one JSON line.
void Compare(const std::vector<EcmaCase>& cases, Totals& totals) {
    std::string error;
    const auto outcomes = Evaluate(cases, error);
    ASSERT_TRUE(outcomes) << error;
    const char* shrinkFile = std::getenv("QM_REGEX_DIFF_SHRINK");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Outcome& o = (*outcomes)[i];
        ++totals.cases;
        if (o.leftOut) {
            ++totals.leftOut;
            continue;
        }
        Outcome checked = o;
        if (o.reference.compiled && !o.ours.complete) {
            // Cut by one of our limits: counted apart, and it must be a prefix of the answer.
            ++totals.ourLimit;
            if (IsPrefixOf(o.ours, o.reference)) continue;
            checked.difference = "cut search not a prefix";
        }
        const Outcome& o2 = checked;
        ++totals.compared;
        CountKinds(cases[i], totals);
        if (!o2.reference.compiled && !o2.ours.compiled) ++totals.rejectedByBoth;
        if (o2.difference.empty()) continue;
        ++totals.mismatches;
        ++totals.byKind[o2.difference];
        if (totals.mismatches > kPrinted) continue;
        std::cout << Report(cases[i], o2);
        if (!shrinkFile) continue;
        const auto [c, shrunk] = Shrink(cases[i], o2);
        std::cout << "  shrunk to\n" << Report(c, shrunk);
        std::ofstream(shrinkFile, std::ios::app)
            << "{\"kind\":\"" << shrunk.difference << "\",\"pattern\":" << Quoted(c.pattern)
            << ",\"flags\":\"" << c.Flags() << "\",\"subject\":" << Quoted(c.subject)
            << ",\"replacement\":" << Quoted(c.replacement)
            << ",\"node\":" << Quoted(Describe(shrunk.reference))
            << ",\"ours\":" << Quoted(Describe(shrunk.ours)) << "}\n";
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
              << " left out (the reference engine did not finish them), " << totals.ourLimit
              << " cut by our limits (each reported as cut, a prefix of the reference's matches), "
              << totals.mismatches << " mismatches; compared with a surrogate pair " << totals.pairs
              << ", a lone surrogate " << totals.lone << ", non-ASCII case-class members "
              << totals.casePairs << " (" << totals.caseKeysSeen.size() << " of "
              << EcmaCaseGenerator::CaseClasses().size()
              << " case classes), longer than 1,000 units " << totals.longSubjects
              << "; served by PCRE2 " << totals.byPcre << ", by our own matcher "
              << totals.byOwnMatcher;
    for (const auto& [kind, n] : totals.byKind) std::cout << "; " << kind << " " << n;
    std::cout << std::endl;
    EXPECT_EQ(totals.mismatches, 0) << "seed " << seed;
    // A run that leaves most cases out compares nothing; the generator keeps patterns small
    // enough for both engines to finish nearly all of them.
    EXPECT_GE(totals.compared, totals.cases * 99 / 100) << "seed " << seed;
}

// Long subjects at and beyond our own limits, against the reference given time enough to
// finish each: the answer, or a search reported as cut that gave a prefix of the answer. The
// ones whose single match needs more stack than a search of ours may hold must be cut.
TEST(RegexDifferential, LongSubjectsGiveTheAnswerOrAReportedCut) {
    auto repeat = [](std::u16string_view piece, int n) {
        std::u16string out;
        for (int i = 0; i < n; ++i) out += piece;
        return out;
    };
    const struct {
        std::u16string pattern;
        std::u16string subject;
        bool cut;  // whether our search must report a cut
    } kCases[] = {
        {u"(?:(a)|b)*c", repeat(u"ab", 500'000) + u"c", false},
        {u"(?:(a)|b)*c", repeat(u"ab", 1'500'000) + u"c", true},
        {u"x|(?:(a)|b)*c", u"x " + repeat(u"ab", 1'500'000) + u"c", true},
        {u"(?:a*)*b|a", repeat(u"a", 24), false},
        {u"^(?:a|b)*c", repeat(u"ab", 3'000'000) + u"c", false},
        {u"(?:(\\w)|[-.])+", repeat(u"a", 700'000) + u" b-c", false},
        {u"a{70000}", repeat(u"a", 70'001), false},
    };
    std::vector<EcmaCase> cases;
    for (const auto& k : kCases) cases.push_back({k.pattern, k.subject, u"", {}});
    std::string error;
    const auto outcomes = Evaluate(cases, error, 60'000);
    ASSERT_TRUE(outcomes) << error;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Outcome& o = (*outcomes)[i];
        SCOPED_TRACE(Quoted(cases[i].pattern) + " over " + std::to_string(cases[i].subject.size()) +
                     " units");
        ASSERT_FALSE(o.leftOut);
        if (kCases[i].cut) {
            EXPECT_FALSE(o.ours.complete);
        }
        if (o.ours.complete) {
            EXPECT_EQ(o.difference, "");
        } else {
            EXPECT_TRUE(IsPrefixOf(o.ours, o.reference));
        }
    }
}

// Every pair of code units that match each other ignoring case, on both of our matchers against
// the reference: sixteen classes of 4,096 consecutive units each, searched for ignoring case in
// a subject of all 65,536 units. A pair that the reference knows and our table lacks (or the
// other way round) shows as a start where only one side has a match.
TEST(RegexDifferential, TheWholeCaseTableAgreesWithTheReferenceEngine) {
    std::u16string all;
    for (char32_t u = 0; u < 0x10000; ++u) all.push_back(static_cast<char16_t>(u));
    std::vector<EcmaCase> cases;
    std::string input;
    for (char16_t block = 0; block < 16; ++block) {
        static constexpr char16_t kHex[] = u"0123456789abcdef";
        EcmaCase c;
        c.pattern = std::u16string(u"[\\u") + kHex[block] + u"000-\\u" + kHex[block] + u"fff]";
        c.subject = all;
        input += CaseLine(c);
        cases.push_back(std::move(c));
    }
    const std::optional<std::string> output = RunReference(input);
    ASSERT_TRUE(output) << "the reference engine did not run";
    std::istringstream lines(*output);
    std::string line;
    std::size_t pairs = 0;
    for (const EcmaCase& c : cases) {
        ASSERT_TRUE(std::getline(lines, line));
        const QJsonObject answer =
            QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        std::vector<std::int32_t> expected;
        for (const QJsonValue& m : answer["m"].toArray())
            expected.push_back(m.toObject()["i"].toInt());
        ASSERT_GE(expected.size(), 4096u) << Quoted(c.pattern);
        pairs += expected.size() - 4096;
        for (MatcherChoice choice : {MatcherChoice::Auto, MatcherChoice::Own}) {
            const auto p = CompiledPattern::Compile(c.pattern, true, true, choice);
            ASSERT_NE(p, nullptr);
            const MatchList m = FindMatches(*p, c.subject);
            EXPECT_TRUE(m.complete);
            std::vector<std::int32_t> starts;
            for (int i = 0; i < m.Count(); ++i) starts.push_back(m.Start(i, 0));
            EXPECT_EQ(starts, expected)
                << Quoted(c.pattern) << " own " << (choice == MatcherChoice::Own);
        }
    }
    std::cout << pairs << " units match a unit of another block ignoring case" << std::endl;
}

}  // namespace
}  // namespace qm
