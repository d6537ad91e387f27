// One program per user: the real program started more than once on the same home folder, offscreen.
// A later start hands its addresses to the running program, which opens each in a new tab (its
// browser log says so); a killed program's socket is taken over; starts at the same moment end
// with one program.

#include "app/program/single_instance.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app_test_util.h"

namespace vantrel::app {
namespace {

using testing::WaitFor;

// A program that starts a window needs the engine; one that hands over ends at once.
constexpr int kStartMs = 60000;

class SingleInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const QString root = QString::fromStdString(dir_.path().string());
        std::filesystem::create_directories(dir_.path() / "home");
        std::filesystem::create_directories(dir_.path() / "run");
        std::filesystem::permissions(dir_.path() / "run", std::filesystem::perms::owner_all);
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
        environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                 "XDG_STATE_HOME", "DBUS_SESSION_BUS_ADDRESS"}) {
            environment_.remove(QString::fromLatin1(name));
        }
        environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment_.insert(QStringLiteral("QT_LOGGING_RULES"),
                            QStringLiteral("vantrel.browser.debug=true"));
    }
    void TearDown() override {
        for (auto& program : programs_) {
            if (program->state() != QProcess::NotRunning) {
                program->kill();
                program->waitForFinished(10000);
            }
        }
    }

    // A page of its own for each start, by its file:// address.
    QString Page(const char* name) {
        const std::filesystem::path file = dir_.path() / name;
        std::ofstream(file) << "<title>" << name << "</title><p>" << name << "</p>";
        return QUrl::fromLocalFile(QString::fromStdString(file.string()))
            .toString(QUrl::FullyEncoded);
    }
    QString SocketPath() const {
        return QString::fromStdString((dir_.path() / "run" / "vantrel" / "instance").string());
    }

    QProcess* Start(const QStringList& arguments) {
        programs_.push_back(std::make_unique<QProcess>());
        QProcess* program = programs_.back().get();
        program->setProcessEnvironment(environment_);
        program->setProcessChannelMode(QProcess::MergedChannels);
        program->start(QStringLiteral(VANTREL_PROGRAM), arguments);
        EXPECT_TRUE(program->waitForStarted(kStartMs));
        return program;
    }
    // Everything the program has written so far.
    std::string Log(QProcess* program) {
        logs_[program] += program->readAll().toStdString();
        return logs_[program];
    }
    bool LogSays(QProcess* program, const QString& text) {
        return WaitFor([&] { return Log(program).find(text.toStdString()) != std::string::npos; },
                       kStartMs);
    }
    static bool EndsWell(QProcess* program) {
        return program->waitForFinished(kStartMs) &&
               program->exitStatus() == QProcess::NormalExit && program->exitCode() == 0;
    }

    testing::TempDir dir_;
    QProcessEnvironment environment_;
    std::vector<std::unique_ptr<QProcess>> programs_;
    std::map<QProcess*, std::string> logs_;
};

TEST_F(SingleInstanceTest, ALaterStartHandsItsAddressesToTheRunningProgram) {
    const QString a = Page("a.html");
    const QString b = Page("b.html");
    const QString c = Page("c.html");
    QProcess* first = Start({a});
    ASSERT_TRUE(LogSays(first, QStringLiteral("load done: ") + a)) << Log(first);

    // Two addresses, one of them a path: one new tab each in the first program.
    QProcess* second = Start({b, QString::fromStdString((dir_.path() / "c.html").string())});
    EXPECT_TRUE(EndsWell(second)) << Log(second);
    EXPECT_TRUE(LogSays(first, QStringLiteral("tab 1 opens ") + b)) << Log(first);
    EXPECT_TRUE(LogSays(first, QStringLiteral("tab 2 opens ") + c)) << Log(first);
    EXPECT_TRUE(LogSays(first, QStringLiteral("load done: ") + c)) << Log(first);

    // A start without an address only brings the window forward.
    QProcess* third = Start({});
    EXPECT_TRUE(EndsWell(third)) << Log(third);
    QTest::qWait(500);
    EXPECT_EQ(Log(first).find("tab 3"), std::string::npos) << Log(first);
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(SingleInstanceTest, TheSocketOfAKilledProgramIsTakenOver) {
    const QString a = Page("a.html");
    const QString b = Page("b.html");
    QProcess* killed = Start({});
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(SocketPath()); }, kStartMs)) << Log(killed);
    ASSERT_TRUE(LogSays(killed, QStringLiteral("load done: ")));
    ::kill(static_cast<pid_t>(killed->processId()), SIGKILL);
    ASSERT_TRUE(killed->waitForFinished(10000));
    // Nobody took the socket away.
    ASSERT_TRUE(QFile::exists(SocketPath()));

    QProcess* next = Start({a});
    ASSERT_TRUE(LogSays(next, QStringLiteral("load done: ") + a)) << Log(next);
    EXPECT_EQ(next->state(), QProcess::Running);
    QProcess* later = Start({b});
    EXPECT_TRUE(EndsWell(later)) << Log(later);
    EXPECT_TRUE(LogSays(next, QStringLiteral("tab 1 opens ") + b)) << Log(next);
}

TEST_F(SingleInstanceTest, StartsAtTheSameMomentEndWithOneProgram) {
    const QStringList pages = {Page("a.html"), Page("b.html"), Page("c.html")};
    std::vector<QProcess*> starts;
    for (const QString& page : pages) starts.push_back(Start({page}));
    // Two of them hand over and end; one stays.
    ASSERT_TRUE(WaitFor(
        [&] {
            return std::count_if(starts.begin(), starts.end(), [](QProcess* p) {
                       return p->state() == QProcess::NotRunning;
                   }) == 2;
        },
        kStartMs));
    QTest::qWait(1000);
    QProcess* running = nullptr;
    for (QProcess* start : starts) {
        if (start->state() == QProcess::NotRunning) {
            EXPECT_EQ(start->exitCode(), 0) << Log(start);
        } else {
            running = start;
        }
    }
    ASSERT_NE(running, nullptr);
    // Every address is open in the one program.
    for (const QString& page : pages) {
        EXPECT_TRUE(LogSays(running, QStringLiteral("load done: ") + page)) << Log(running);
    }
}

// The program listens for its own kind only: a stranger's message opens nothing.
TEST_F(SingleInstanceTest, AMessageThatIsNoStartOpensNothing) {
    SingleInstance instance(QString::fromStdString((dir_.path() / "run" / "in-process").string()));
    ASSERT_EQ(instance.Claim({}), SingleInstance::Role::Primary);
    QSignalSpy received(&instance, &SingleInstance::AddressesReceived);
    for (const QByteArray& message :
         {QByteArray("GET / HTTP/1.0\r\n\r\n\n\n"), QByteArray(2 << 20, 'x')}) {
        QLocalSocket stranger;
        stranger.connectToServer(instance.SocketPath());
        ASSERT_TRUE(stranger.waitForConnected(5000));
        stranger.write(message);
        EXPECT_TRUE(
            WaitFor([&] { return stranger.state() == QLocalSocket::UnconnectedState; }, 10000));
    }
    EXPECT_EQ(received.count(), 0);

    // One of its own is answered and heard.
    QLocalSocket start;
    start.connectToServer(instance.SocketPath());
    ASSERT_TRUE(start.waitForConnected(5000));
    start.write("open\nhttp://a.test/\n\n");
    ASSERT_TRUE(WaitFor([&] { return received.count() == 1; }, 10000));
    EXPECT_EQ(received.first().first().toStringList(),
              QStringList{QStringLiteral("http://a.test/")});
    EXPECT_TRUE(WaitFor([&] { return start.bytesAvailable() > 0; }, 10000));
    EXPECT_EQ(start.readAll(), QByteArray("ok\n"));
}

}  // namespace
}  // namespace vantrel::app
