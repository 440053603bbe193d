// What the program tells the desktop about long work, seen from the session bus: the launcher
// entry's progress while e-mail harvests run, and the notice (with the window's urgency) when a
// harvest or a removal that ran long ends while the window is not the active window.
//
// Every run of this program gets a session bus of its own: main() starts the program again under
// dbus-run-session, with a bus configuration that activates no service, so a listener in this
// process (a connection of its own) sees exactly what the window sends. The window under test is
// the real MainWindow; the notice's threshold is shortened through its setting. One test starts
// the real program with no session bus at all, and on a bus where nobody listens.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../test_application.h"
#include "app/desktop.h"
#include "app/main_window.h"
#include "support/test_server.h"

extern char** environ;

namespace qm {
namespace {

using testing_support::FindControl;
using namespace std::chrono_literals;

constexpr char kAppUri[] = "application://io.github.quillmarsh.Quillmarsh.desktop";
constexpr char kAppId[] = "io.github.quillmarsh.Quillmarsh";
constexpr char kMarkerInterface[] = "io.github.quillmarsh.TestMarker";

// One launcher-entry signal as the listener got it.
struct Update {
    QString appUri;
    QVariantMap properties;
    bool Visible() const { return properties.value(QStringLiteral("progress-visible")).toBool(); }
    double Progress() const { return properties.value(QStringLiteral("progress")).toDouble(); }
};

// One Notify call as the notification service got it.
struct Notice {
    QString appName;
    QString icon;
    QString summary;
    QString body;
    QVariantMap hints;
};

}  // namespace

// The listener: a connection of its own to the session bus, which takes the launcher-entry
// signals and a marker signal, and serves org.freedesktop.Notifications.
class BusListener : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

  public:
    BusListener() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "listener")) {}

    bool Listen() {
        return bus_.isConnected() &&
               bus_.connect(QString(), QString(),
                            QStringLiteral("com.canonical.Unity.LauncherEntry"),
                            QStringLiteral("Update"), this, SLOT(OnUpdate(QString, QVariantMap))) &&
               bus_.connect(QString(), QString(), QLatin1String(kMarkerInterface),
                            QStringLiteral("Marker"), this, SLOT(OnMarker())) &&
               bus_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                   QDBusConnection::ExportAllSlots) &&
               bus_.registerService(QStringLiteral("org.freedesktop.Notifications")) &&
               // A call answered means the bus has taken the match rules above.
               bus_.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
    }

    std::vector<Update> updates;
    std::vector<Notice> notices;
    int markers = 0;

  public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout) {
        (void)replacesId, (void)actions, (void)expireTimeout;
        notices.push_back({appName, icon, summary, body, hints});
        return static_cast<uint>(notices.size());
    }

  private slots:
    void OnUpdate(const QString& appUri, const QVariantMap& properties) {
        updates.push_back({appUri, properties});
    }
    void OnMarker() { ++markers; }

  private:
    QDBusConnection bus_;
};

namespace {

// A page with three addresses; each answer waits pageDelay first.
class DesktopBusTest : public testing::Test {
  protected:
    void SetUp() override {
        testing_support::TestApplication();
        static BusListener* listener = [] {
            auto* created = new BusListener;
            return created->Listen() ? created : nullptr;
        }();
        ASSERT_NE(listener, nullptr) << "no private session bus";
        listener_ = listener;
        listener_->updates.clear();
        listener_->notices.clear();

        server_.Routes().set_tcp_nodelay(true);  // like a real server: no Nagle wait per page
        server_.Routes().Get("/p/thread", [this](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(pageDelay_);
            res.set_content("<p>a@b.cn c@d.cn e@f.cn</p>", "text/html; charset=utf-8");
        });
        server_.Start();

        SetAttentionRequester([this](QWidget& window) { attention_.push_back(&window); });
        window_ = std::make_unique<MainWindow>("/tmp");
        window_->show();
        Edit("编辑框1")->setText(QString::fromStdString(server_.Url("/p/thread")));
    }
    void TearDown() override { SetAttentionRequester({}); }

    QLineEdit* Edit(const char* name) { return FindControl<QLineEdit>(*window_, name); }
    QString Status() { return FindControl<QLabel>(*window_, "标签3")->text(); }
    void Click(const char* name) {
        QTest::mouseClick(FindControl<QPushButton>(*window_, name), Qt::LeftButton);
    }
    bool WaitForStatus(const QString& status) {
        return QTest::qWaitFor([&] { return Status() == status; }, 20000);
    }
    bool WaitForUpdates(std::size_t count) {
        return QTest::qWaitFor([&] { return listener_->updates.size() >= count; }, 20000);
    }
    // Whatever the window has sent by now has reached the listener: a marker sent through the
    // window's own connection arrives after it.
    void Settle() {
        const int before = listener_->markers;
        QDBusConnection::sessionBus().send(QDBusMessage::createSignal(
            QStringLiteral("/"), QLatin1String(kMarkerInterface), QStringLiteral("Marker")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return listener_->markers > before; }, 10000));
    }
    // Another window takes the activation, or the window under test does.
    void MakeWindowActive(bool active) {
        if (!other_) other_ = std::make_unique<QWidget>();
        QWidget* target = active ? static_cast<QWidget*>(window_.get()) : other_.get();
        target->show();
        target->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(target));
        ASSERT_EQ(window_->isActiveWindow(), active);
    }

    BusListener* listener_ = nullptr;
    test::LocalHttpServer server_;
    std::chrono::milliseconds pageDelay_{0};
    std::vector<QWidget*> attention_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<QWidget> other_;
};

// Progress values k / denominator (with some k), as the launcher shows them.
bool IsMultipleOf(double value, int denominator) {
    const double scaled = value * denominator;
    return std::abs(scaled - std::round(scaled)) < 1e-9;
}

TEST_F(DesktopBusTest, ThreePageHarvestShowsRisingProgressThenClearsIt) {
    // Pages slower than the launcher's interval, so each one's progress may reach the bus.
    pageDelay_ = 300ms;
    Edit("编辑框2")->setText("3");
    Click("按钮1");
    ASSERT_TRUE(WaitForStatus("已采集：9"));
    Settle();

    const std::vector<Update>& updates = listener_->updates;
    ASSERT_GE(updates.size(), 3u);
    for (const Update& update : updates) EXPECT_EQ(update.appUri, kAppUri);
    EXPECT_TRUE(updates.front().Visible());
    EXPECT_EQ(updates.front().Progress(), 0.0);
    EXPECT_FALSE(updates.back().Visible());
    double last = 0;
    int between = 0;
    for (std::size_t i = 0; i + 1 < updates.size(); ++i) {
        const Update& update = updates[i];
        EXPECT_TRUE(update.Visible()) << i;
        EXPECT_TRUE(IsMultipleOf(update.Progress(), 3)) << update.Progress();
        EXPECT_GE(update.Progress(), last) << i;
        EXPECT_LE(update.Progress(), 1.0) << i;
        last = update.Progress();
        if (last > 0 && last < 1) ++between;
    }
    EXPECT_GE(between, 1) << "no progress between the start and the end";
}

// A long harvest sends a few signals a second, not one per page, and still ends cleared.
TEST_F(DesktopBusTest, ProgressOfManyQuickPagesIsThrottled) {
    Edit("编辑框2")->setText("100");
    const auto started = std::chrono::steady_clock::now();
    Click("按钮1");
    ASSERT_TRUE(WaitForStatus("已采集：300"));
    const auto took = std::chrono::steady_clock::now() - started;
    Settle();

    const std::vector<Update>& updates = listener_->updates;
    RecordProperty("signals", static_cast<int>(updates.size()));
    RecordProperty(
        "milliseconds",
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    ASSERT_FALSE(updates.empty());
    EXPECT_FALSE(updates.back().Visible());
    // At most one signal per interval, plus the first and the clearing one.
    const auto allowed = took / LauncherEntry::kInterval + 2;
    EXPECT_LE(static_cast<long>(updates.size()), static_cast<long>(allowed))
        << updates.size() << " signals in " << std::chrono::duration<double>(took).count() << " s";
}

TEST_F(DesktopBusTest, TwoJobsAtOnceShowTheSumOfTheirPages) {
    pageDelay_ = 300ms;
    Edit("编辑框2")->setText("2");
    Click("按钮1");
    // The first job has taken its count of 2 once its progress shows; the second takes 4.
    ASSERT_TRUE(WaitForUpdates(1));
    Edit("编辑框2")->setText("4");
    Click("按钮1");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !listener_->updates.empty() && !listener_->updates.back().Visible(); },
        20000));
    Settle();

    const std::vector<Update>& updates = listener_->updates;
    int hidden = 0;
    bool summed = false;
    for (const Update& update : updates) {
        if (!update.Visible()) {
            ++hidden;
            continue;
        }
        // Pages of 2 + 4: a sixth that neither job alone (halves, quarters) can show.
        if (IsMultipleOf(update.Progress(), 6) && !IsMultipleOf(update.Progress(), 4)) {
            summed = true;
        }
    }
    EXPECT_TRUE(summed);
    EXPECT_EQ(hidden, 1) << "the bar was hidden while a job still ran";
    EXPECT_FALSE(updates.back().Visible());
    EXPECT_TRUE(Status().startsWith("已采集："));
}

// Which ends give notice: long work (the threshold shortened to nothing) ending while another
// window is active does; an active window, or work shorter than the threshold, does not.
TEST_F(DesktopBusTest, NoticeComesOnlyForLongWorkEndingUnseen) {
    struct Case {
        const char* name;
        bool shortened;  // threshold 0 instead of 10 s
        bool active;
        const char* button;
        const char* pages;
        const char* address;  // nullptr: the server's page
        QString status;
    };
    const std::string refused = "http://127.0.0.1:1/p";
    for (const Case& c : {
             Case{"harvest unseen", true, false, "按钮1", "1", nullptr, "已采集：3"},
             Case{"failed pages unseen", true, false, "按钮1", "2", refused.c_str(),
                  "已采集：0（2页打开失败）"},
             Case{"qq unseen", true, false, "按钮2", "1", nullptr, "已采集：0"},
             Case{"removal unseen", true, false, "按钮4", "1", nullptr, "剩于：3"},
             Case{"harvest seen", true, true, "按钮1", "1", nullptr, "已采集：3"},
             Case{"removal seen", true, true, "按钮4", "1", nullptr, "剩于：3"},
             Case{"short harvest", false, false, "按钮1", "1", nullptr, "已采集：3"},
             Case{"short removal", false, false, "按钮4", "1", nullptr, "剩于：3"},
         }) {
        SCOPED_TRACE(c.name);
        listener_->notices.clear();
        attention_.clear();
        window_->SetLongWorkThreshold(c.shortened ? 0ms : LongWorkWatch::kDefaultThreshold);
        MakeWindowActive(c.active);
        FindControl<QLabel>(*window_, "标签3")->setText(QStringLiteral("0"));
        window_->Results().DeleteAllRows();
        for (const char* row : {"a@b.cn", "c@d.cn", "a@b.cn", "e@f.cn"})
            window_->Results().AppendRow(row);
        Edit("编辑框1")->setText(
            QString::fromStdString(c.address ? c.address : server_.Url("/p/thread")));
        Edit("编辑框2")->setText(c.pages);
        Click(c.button);
        ASSERT_TRUE(WaitForStatus(c.status)) << Status().toStdString();
        Settle();

        const bool noticed = c.shortened && !c.active;
        ASSERT_EQ(listener_->notices.size(), noticed ? 1u : 0u);
        EXPECT_EQ(attention_,
                  noticed ? std::vector<QWidget*>{window_.get()} : std::vector<QWidget*>{});
        if (!noticed) continue;
        const Notice& notice = listener_->notices.front();
        EXPECT_EQ(notice.body, c.status);
        EXPECT_EQ(notice.summary, "Quillmarsh");
        EXPECT_EQ(notice.appName, "Quillmarsh");
        EXPECT_EQ(notice.icon, kAppId);
        EXPECT_EQ(notice.hints.value(QStringLiteral("desktop-entry")).toString(), kAppId);
    }
}

// What the real program (harvest_once_program.cpp) did in a process of its own.
struct ProgramRun {
    bool exited = false;
    int exitCode = -1;
    QString output;  // what it printed
    QString errors;  // what it said on its error output
};

// Runs the program on the session bus at busAddress until it ends (30 s at most).
ProgramRun RunHarvestOnce(const std::string& busAddress, const std::string& pageAddress,
                          const std::string& pages) {
    ProgramRun run;
    QTemporaryDir directory;
    if (!directory.isValid()) return run;
    const std::string out = directory.filePath("out").toStdString();
    const std::string err = directory.filePath("err").toStdString();
    std::vector<std::string> environment = {"QT_QPA_PLATFORM=offscreen",
                                            "DBUS_SESSION_BUS_ADDRESS=" + busAddress};
    for (char** variable = environ; *variable; ++variable) {
        const std::string entry = *variable;
        if (entry.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0 &&
            entry.rfind("QT_QPA_PLATFORM=", 0) != 0) {
            environment.push_back(entry);
        }
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = HARVEST_ONCE_PROGRAM;
    std::string address = pageAddress;
    std::string count = pages;
    char* argv[] = {program.data(), address.data(), count.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT, 0600);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;

    int status = 0;
    pid_t ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    if (ended == 0) kill(child, SIGKILL), waitpid(child, &status, 0);
    run.exited = ended == child && WIFEXITED(status);
    run.exitCode = run.exited ? WEXITSTATUS(status) : -1;
    QFile output(QString::fromStdString(out));
    QFile errors(QString::fromStdString(err));
    if (output.open(QIODevice::ReadOnly)) run.output = QString::fromUtf8(output.readAll());
    if (errors.open(QIODevice::ReadOnly)) run.errors = QString::fromUtf8(errors.readAll());
    return run;
}

// The real program with no session bus (an address where nothing listens), and on a bus where
// nobody takes the launcher signals or serves notifications: it starts, harvests, runs the
// notice's way (its threshold shortened, another window active) and ends as always, saying
// nothing about the bus.
TEST(DesktopWithoutListeners, ProgramStartsHarvestsAndEndsQuietly) {
    test::LocalHttpServer server;
    server.Routes().Get("/p/thread", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<p>a@b.cn c@d.cn</p>", "text/html; charset=utf-8");
    });
    server.Start();
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const char* privateBus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_NE(privateBus, nullptr);
    for (const std::string& bus :
         {"unix:path=" + directory.filePath("no-bus").toStdString(), std::string(privateBus)}) {
        SCOPED_TRACE(bus);
        const ProgramRun run = RunHarvestOnce(bus, server.Url("/p/thread"), "3");
        ASSERT_TRUE(run.exited) << "the program did not end";
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, "已采集：6\nattention\n");
        EXPECT_FALSE(run.errors.contains(QStringLiteral("bus"), Qt::CaseInsensitive))
            << run.errors.toStdString();
    }
}

}  // namespace
}  // namespace qm

// Starts this program again under a session bus of its own, unless it already runs under one
// or only lists its tests.
int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::string(argv[i]) == "--gtest_list_tests";
    if (!listing && !qEnvironmentVariableIsSet("QM_TEST_PRIVATE_BUS")) {
        setenv("QM_TEST_PRIVATE_BUS", "1", 1);
        std::string configuration = std::string("--config-file=") + PRIVATE_BUS_CONFIGURATION;
        std::vector<char*> arguments = {const_cast<char*>("dbus-run-session"), configuration.data(),
                                        const_cast<char*>("--")};
        for (int i = 0; i < argc; ++i) arguments.push_back(argv[i]);
        arguments.push_back(nullptr);
        execvp("dbus-run-session", arguments.data());
        std::perror("dbus-run-session");
        return 127;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "desktop_bus_test.moc"
