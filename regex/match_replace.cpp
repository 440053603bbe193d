/*
 * Builds a new string in one left-to-right pass: the subject's text between matches is copied
 * unchanged, and each match gives way to its expanded replacement. The expansion reads offsets
 * from the match list and cuts the text out of the original subject, so inserted text is never
 * scanned again for $ forms. Matches must be in ascending order without overlap.
 */
#include "regex/match_replace.h"

namespace qm {
namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

class Expander {
  public:
    Expander(std::u16string_view subject, const MatchList& matches, int match)
        : subject_(subject), matches_(matches), match_(match) {}

    // Appends the expansion of replacement for this match to out.
    void Expand(std::u16string_view r, std::u16string& out) const {
        for (std::size_t i = 0; i < r.size(); ++i) {
            if (r[i] != u'$' || i + 1 >= r.size()) {
                out.push_back(r[i]);
                continue;
            }
            char16_t c = r[i + 1];
            std::int32_t start = matches_.Start(match_, 0);
            std::int32_t end = matches_.End(match_, 0);
            if (c == u'$') {
                out.push_back(u'$');
            } else if (c == u'&') {
                out.append(subject_.substr(start, end - start));
            } else if (c == u'`') {
                out.append(subject_.substr(0, start));
            } else if (c == u'\'') {
                out.append(subject_.substr(end));
            } else if (int used = Group(r.substr(i + 1), out); used > 0) {
                // Skips the digits; the loop's own increment skips the $, so $12 read as group 12
                // advances i by three.
                i += used;
                continue;
            } else {
                // Only the $ is written here; the next character goes through the loop as ordinary
                // text.
                out.push_back(u'$');
                continue;
            }
            ++i;
        }
    }

  private:
    // Appends the group that digits at the start of d name; the number of digits used, or 0.
    int Group(std::u16string_view d, std::u16string& out) const {
        if (d.empty() || !IsDigit(d[0])) return 0;
        int one = d[0] - u'0';
        // Two digits are tried first: with 3 groups, $12 gives group 1 and leaves the 2 as text,
        // while $03 gives group 3.
        if (d.size() > 1 && IsDigit(d[1])) {
            int two = one * 10 + (d[1] - u'0');
            if (two >= 1 && two <= matches_.groups) {
                AppendGroup(two, out);
                return 2;
            }
        }
        if (one >= 1 && one <= matches_.groups) {
            AppendGroup(one, out);
            return 1;
        }
        return 0;
    }

    void AppendGroup(int group, std::u16string& out) const {
        std::int32_t start = matches_.Start(match_, group);
        // A start of -1 must not reach substr, where it would become a huge position and throw.
        if (start < 0) return;
        out.append(subject_.substr(start, matches_.End(match_, group) - start));
    }

    std::u16string_view subject_;
    const MatchList& matches_;
    int match_;
};

}  // namespace

std::u16string ReplaceMatches(std::u16string_view subject, const MatchList& matches,
                              std::u16string_view replacement) {
    std::u16string out;
    std::size_t copied = 0;
    for (int m = 0; m < matches.Count(); ++m) {
        // An empty match has start equal to end, so the replacement is inserted and no subject
        // text is dropped.
        std::size_t start = static_cast<std::size_t>(matches.Start(m, 0));
        out.append(subject.substr(copied, start - copied));
        Expander(subject, matches, m).Expand(replacement, out);
        copied = static_cast<std::size_t>(matches.End(m, 0));
    }
    out.append(subject.substr(copied));
    return out;
}

}  // namespace qm
