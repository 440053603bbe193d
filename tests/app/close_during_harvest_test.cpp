// Closing the window while a harvest runs ends the program at once: the event loop returns and
// the process ends without waiting for the job, whose pages never arrive. The program runs as a
// process of its own (close_during_harvest_program.cpp), started before it has any thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStringList>
#include <atomic>
#include <string>

#include "support/test_server.h"
#include "test_application.h"

namespace qm {
namespace {

// How the program ended: by itself (with its exit code), or not within the time and killed.
struct ProgramEnd {
    bool byItself = false;
    int exitCode = -1;
};

// Starts the program on a harvest of `pages` pages of `address` ("" leaves the page count box as
// it is) and waits up to 20 s for it to end.
ProgramEnd RunProgramUntilItEnds(const std::string& address, const std::string& pages) {
    testing_support::TestApplication();  // QProcess watches its child through Qt's event machinery
    QStringList arguments{QString::fromStdString(address)};
    if (!pages.empty()) arguments << QString::fromStdString(pages);
    // The program is built beside this test.
    const QString path = QDir(QCoreApplication::applicationDirPath())
                             .filePath(QStringLiteral(CLOSE_DURING_HARVEST_PROGRAM));
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(path, arguments);
    if (!program.waitForStarted()) {
        ADD_FAILURE() << "cannot start " << path.toStdString();
        return {};
    }
    if (!program.waitForFinished(20000)) {
        program.kill();
        program.waitForFinished();
        return {};
    }
    return {program.exitStatus() == QProcess::NormalExit, program.exitCode()};
}

// One page: the job waits for it when the window closes. Twenty pages: several are on their way
// (six at most). Either way the program ends at once, fetchers and all.
TEST(CloseDuringHarvest, ClosingTheWindowEndsTheProgramWithoutWaitingForTheJob) {
    struct Case {
        std::string pages;  // "": the box's own "1"
        int fewestRequests, mostRequests;
    };
    for (const Case& c : {Case{"", 1, 1}, Case{"20", 2, 6}}) {
        std::atomic<int> requests{0};
        test::RawHttpServer silent([&](const std::string&) {
            ++requests;
            return test::RawAnswer{"", /*thenHold=*/true};
        });
        const ProgramEnd end = RunProgramUntilItEnds(silent.Url("/p/thread"), c.pages);
        ASSERT_TRUE(end.byItself) << "the program did not end after its window was closed";
        EXPECT_EQ(end.exitCode, 0);
        EXPECT_GE(requests, c.fewestRequests) << c.pages;
        EXPECT_LE(requests, c.mostRequests) << c.pages;
    }
}

}  // namespace
}  // namespace qm
