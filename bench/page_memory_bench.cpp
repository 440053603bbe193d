// Peak resident memory while one large page is decoded and searched, as a harvest job does it:
// DecodePageUnits takes the body over, RegexObject searches the units, every match is read.
// The list the rows would go to is left out: each match is read and dropped.
//
//   page_memory_bench {latin1|utf8|gbk} [MiB, default 64]
//
// Prints "<body MB> <peak over the baseline, MB> <peak / body> <matches>". The baseline is the
// resident size before the body is made, so the body itself counts in the peak.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

#include "harvest/harvest_patterns.h"
#include "harvest/page_decoding.h"
#include "regex/regex_object.h"
#include "text/codepage.h"

namespace {

// A line of a forum page in UTF-8, with one address; `accented` puts Latin-1 letters in it.
std::string Line(int n, bool accented) {
    const std::string words = accented ? "Très bien, merci à tous, voilà mon adresse: "
                                       : "楼主好人，求资源发我邮箱谢谢：";
    return "<div class=\"post\"><p>" + words + "user" + std::to_string(n) + ".name@example.com " +
           (accented ? "à bientôt" : "已经顶帖了") + "</p></div>\n";
}

std::string Encode(const std::string& utf8, const std::string& encoding) {
    const std::u16string units = qm::Utf8ToUtf16(utf8);
    if (encoding == "gbk") return qm::FromUtf16(units);
    if (encoding == "latin1") {
        std::string bytes;
        for (char16_t u : units) bytes += static_cast<char>(u);
        return bytes;
    }
    return utf8;
}

// A field of /proc/self/status in kB.
long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    }
    return -1;
}

// Starts the peak afresh from the present resident size.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace

int main(int argc, char** argv) {
    const std::string encoding = argc > 1 ? argv[1] : "";
    if (encoding != "latin1" && encoding != "utf8" && encoding != "gbk") {
        std::fprintf(stderr, "usage: page_memory_bench {latin1|utf8|gbk} [MiB]\n");
        return 2;
    }
    const std::size_t size = (argc > 2 ? std::stoul(argv[2]) : 64) << 20;
    const std::string headers =
        "Content-Type: text/html; charset=" + std::string(encoding == "latin1" ? "iso-8859-1"
                                                          : encoding == "gbk"  ? "gbk"
                                                                               : "utf-8");

    qm::RegexObject regex;
    regex.Create(qm::kEmailPattern, "warm@up.cn");  // tables and the compiled pattern exist
    ResetPeak();
    const long baselineKb = StatusKb("VmRSS:");

    qm::Bytes body;
    body.reserve(size);
    for (int n = 0; body.size() < size; ++n) {
        const std::string line = Encode(Line(n, encoding == "latin1"), encoding);
        body.insert(body.end(), line.begin(),
                    line.begin() + std::min(line.size(), size - body.size()));
    }
    regex.Create(qm::kEmailPattern, qm::DecodePageUnits(std::move(body), headers));
    std::size_t bytes = 0;
    for (int m = 1; m <= regex.GetMatchCount(); ++m) bytes += regex.GetMatchText(m).size();

    const double peakMb = (StatusKb("VmHWM:") - baselineKb) / 1024.0;
    const double bodyMb = static_cast<double>(size) / (1 << 20);
    std::printf("%.0f %.1f %.2f %d\n", bodyMb, peakMb, peakMb / bodyMb, regex.GetMatchCount());
    return bytes > 0 ? 0 : 1;
}
