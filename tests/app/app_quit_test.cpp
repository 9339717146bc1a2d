// Quitting: the delegate runs one quit sequence (world shut down, history finished, then exit)
// whatever asks for it, the application going ends the receiver administration connections, and a
// real application process that receives SIGTERM exits cleanly only after its history has finished,
// and quits cleanly by Ctrl+Q or SIGTERM while a control shows its focus ring.

#include <gtest/gtest.h>

#include <QtCore/QDirIterator>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/application_delegate.h"
#include "app/main_window.h"
#include "app/sources_window/sources_view.h"
#include "app/vostrekandil_app.h"
#include "history/qt/history.h"
#include "receiver/receiver_admins.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/loopback_tcp_server.h"
#include "tests/support/world_fixtures.h"
#include "world/world.h"

namespace {

// Records what the quit sequence asks for; the world's shut-down ends when the test says so.
struct QuitProbe {
  std::vector<std::string> calls;
  std::function<void()> pendingDone;

  QelApplicationDelegate::Environment environment() {
    QelApplicationDelegate::Environment env;
    env.terminateWorld = [this](std::function<void()> done) {
      calls.push_back("terminateWorld");
      pendingDone = std::move(done);
    };
    env.finishHistory = [this](std::function<void()> done) {
      calls.push_back("finishHistory");
      done();
    };
    env.exit = [this](int code) { calls.push_back("exit " + std::to_string(code)); };
    return env;
  }
};

class AppQuit : public ::testing::Test {
 protected:
  AppQuit() { qelEnsureWidgetsTestApplication(); }
};

TEST_F(AppQuit, OneSequenceForAnyNumberOfRequestsAndExitOnlyAfterTheHistoryFinished) {
  QuitProbe probe;
  QelApplicationDelegate delegate(probe.environment());
  EXPECT_EQ(delegate.applicationShouldTerminate(), QelApplicationDelegate::TerminateReply::terminateLater);
  EXPECT_EQ(delegate.applicationShouldTerminate(), QelApplicationDelegate::TerminateReply::terminateLater);
  EXPECT_TRUE(delegate.isTerminating());
  EXPECT_EQ(probe.calls, std::vector<std::string>{"terminateWorld"});

  ASSERT_TRUE(probe.pendingDone);
  probe.pendingDone();
  EXPECT_EQ(probe.calls, (std::vector<std::string>{"terminateWorld", "finishHistory", "exit 0"}));
  EXPECT_TRUE(delegate.hasTerminated());
  delegate.applicationShouldTerminate();
  EXPECT_EQ(probe.calls.size(), 3u);
}

TEST_F(AppQuit, AQuitEventToTheApplicationBecomesAQuitRequest) {
  QuitProbe probe;
  QelApplicationDelegate delegate(probe.environment());
  delegate.install(*qobject_cast<QApplication*>(QCoreApplication::instance()), false);
  EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
  QEvent quit(QEvent::Quit);
  QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
  EXPECT_EQ(probe.calls, std::vector<std::string>{"terminateWorld"});
  // The event loop is not left before the sequence ends.
  EXPECT_FALSE(delegate.hasTerminated());
  QGuiApplication::setQuitOnLastWindowClosed(true);
}

TEST_F(AppQuit, TheLastWindowClosingIsAQuitRequestNotAnImmediateExit) {
  QuitProbe probe;
  QelApplicationDelegate delegate(probe.environment());
  delegate.install(*qobject_cast<QApplication*>(QCoreApplication::instance()), false);
  Q_EMIT qobject_cast<QGuiApplication*>(QCoreApplication::instance())->lastWindowClosed();
  EXPECT_EQ(probe.calls, std::vector<std::string>{"terminateWorld"});
  EXPECT_FALSE(delegate.hasTerminated());
  // The menu's Quit while that sequence runs starts nothing new.
  delegate.applicationShouldTerminate();
  ASSERT_TRUE(probe.pendingDone);
  probe.pendingDone();
  EXPECT_EQ(probe.calls, (std::vector<std::string>{"terminateWorld", "finishHistory", "exit 0"}));
  QGuiApplication::setQuitOnLastWindowClosed(true);
}

TEST_F(AppQuit, WorldShutDownFinishesTheHistoryBeforeTheApplicationExits) {
  QelWorldFixture fixture;
  QelWorld& world = fixture.makeWorld();
  fixture.setUp();

  bool historyFinishedAtExit = false;
  bool exited = false;
  QelApplicationDelegate::Environment env;
  env.terminateWorld = [&](std::function<void()> done) { world.terminate(std::move(done)); };
  env.finishHistory = [&](std::function<void()> done) { fixture.history->finish(std::move(done)); };
  env.exit = [&](int) {
    historyFinishedAtExit = fixture.history->isFinished() && world.isTerminated();
    exited = true;
  };
  QelApplicationDelegate delegate(std::move(env));
  delegate.applicationShouldTerminate();
  ASSERT_TRUE(qelProcessEventsUntil([&] { return exited; }));
  EXPECT_TRUE(historyFinishedAtExit);
}

// A receiver page opens a real administration connection, which would close a few seconds after
// the page; the application going ends it at once, reader thread and all.
TEST_F(AppQuit, TheApplicationGoingEndsTheReceiverAdministrationConnections) {
  QelLoopbackTcpServer box;
  QelWorldFixture fixture;
  QelWorld& world = fixture.makeWorld();
  fixture.setUp();
  QelNetworkConfig feed = QelWorldFixture::source(QelNetworkConfigType::adsbTcp, "Roof", 30047);
  feed.adminPort = box.port();
  world.setNetworkConfigs({feed});
  fixture.settle();

  QuitProbe probe;
  QelApplicationDelegate delegate(probe.environment());
  auto app = std::make_unique<VostrekandilApp>(*qobject_cast<QApplication*>(QCoreApplication::instance()),
                                               VostrekandilApp::Options{&world, &delegate, false, false});
  auto* view = app->openSourcesWindow()->findChild<QelSourcesView*>();
  ASSERT_NE(view, nullptr);
  view->push(QelSourceRoute::receiver("tcp:127.0.0.1"));
  ASSERT_TRUE(box.waitForAccepted(1));
  QelReceiverAdmin* admin = QelReceiverAdmins::shared().admin(QelReceiver::receivers({feed}).front());
  ASSERT_NE(admin, nullptr);
  ASSERT_TRUE(admin->isOpen());

  app.reset();
  // Closed, not closing: the reader's thread has ended.
  EXPECT_FALSE(admin->isOpen());
  EXPECT_EQ(admin->connection().value, QelReceiverAdmin::Connection::Case::idle);
}

// The child's side of the quit tests: a whole application over the shared world, history and
// settings of a temporary HOME. It reports "loaded" once the base map is up and, after the event
// loop ended, how it ended. With QEL_APP_QUIT_RING set it first takes the main window's focus by
// Tab until a control shows its ring and reports "ring"; "ctrl-q" then quits by the keyboard.
TEST(AppQuitChild, RunsTheApplicationUntilItQuits) {
  if (qgetenv("QEL_APP_QUIT_CHILD") != "1") GTEST_SKIP() << "runs only as the child process of AppQuit";
  int argc = 1;
  char name[] = "tolvane";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Vomri"));
  QApplication::setApplicationName(QStringLiteral("Tolvane"));
  VostrekandilApp tolvane(application);
  const QByteArray ring = qgetenv("QEL_APP_QUIT_RING");
  bool reported = false;
  const auto report = [&] {
    if (reported || !tolvane.world().isLoaded()) return;
    reported = true;
    std::printf("loaded\n");
    std::fflush(stdout);
    if (ring.isEmpty()) return;
    QTimer::singleShot(0, &application, [&ring] {
      QWidget* window = nullptr;
      for (QWidget* open : QApplication::topLevelWidgets())
        if (qobject_cast<QelMainWindow*>(open) && open->isVisible()) window = open;
      if (!window) return;
      window->activateWindow();
      qelProcessEventsUntil([window] { return QApplication::activeWindow() == window; });
      const auto shown = [window] {
        auto* overlay = window->findChild<QWidget*>(QStringLiteral("focusRing"));
        return overlay && overlay->isVisible();
      };
      for (int press = 0; press < 40 && !shown(); ++press)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Tab);
      if (!shown()) return;
      std::printf("ring\n");
      std::fflush(stdout);
      if (ring == "ctrl-q") QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
    });
  };
  QObject::connect(&tolvane.world(), &QelWorld::setupStateChanged, report);
  report();
  const int code = application.exec();
  std::printf("exited %d history-finished %d\n", code, QelHistory::shared().isFinished() ? 1 : 0);
  std::fflush(stdout);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(tolvane.delegate().hasTerminated());
}

// Starts the child over a temporary HOME, with QEL_APP_QUIT_RING set to `ring` when it is given,
// and reads its output until it holds `text` or the child ends.
::testing::AssertionResult startChild(QProcess& child, const QTemporaryDir& home, QByteArray& output,
                                      const char* text, const char* ring = nullptr) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("HOME"), home.path());
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
  environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
  environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("QEL_APP_QUIT_CHILD"), QStringLiteral("1"));
  if (ring) environment.insert(QStringLiteral("QEL_APP_QUIT_RING"), QString::fromLatin1(ring));
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::SeparateChannels);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=AppQuitChild.*")});
  if (!child.waitForStarted()) return ::testing::AssertionFailure() << "the child did not start";
  // Generous guards against a hang; nothing here measures time.
  for (int i = 0; i < 600 && !output.contains(text) && child.state() == QProcess::Running; ++i) {
    child.waitForReadyRead(100);
    output += child.readAllStandardOutput();
  }
  output += child.readAllStandardOutput();
  if (output.contains(text)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no \"" << text << "\" in " << output.toStdString()
                                       << child.readAllStandardError().toStdString();
}

TEST_F(AppQuit, ApplicationReceivingSigtermExitsCleanlyAfterFinishingItsHistory) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  QProcess child;
  QByteArray output;
  ASSERT_TRUE(startChild(child, home, output, "loaded"));

  ::kill(pid_t(child.processId()), SIGTERM);
  ASSERT_TRUE(child.waitForFinished(120000));
  output += child.readAllStandardOutput();
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString() << child.readAllStandardError().toStdString();
  EXPECT_TRUE(output.contains("exited 0 history-finished 1")) << output.toStdString();

  // The history file is there, under the application's data folder, with its log checkpointed.
  int databases = 0;
  QDirIterator files(home.filePath(QStringLiteral("data")), QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QFileInfo file(files.next());
    if (file.fileName().endsWith(QLatin1String(".sqlite"))) ++databases;
    if (file.fileName().endsWith(QLatin1String("-wal"))) {
      EXPECT_EQ(file.size(), 0) << file.filePath().toStdString();
    }
  }
  EXPECT_GE(databases, 1);
}

// Quitting while a control shows its focus ring, by the keyboard's Ctrl+Q and by SIGTERM (as a
// logout does), leaves the windows open to the very end: the ring goes with them, cleanly.
TEST_F(AppQuit, QuittingWhileAFocusRingShowsExitsCleanly) {
  for (const char* how : {"ctrl-q", "sigterm"}) {
    SCOPED_TRACE(how);
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess child;
    QByteArray output;
    ASSERT_TRUE(startChild(child, home, output, "ring", how));
    if (std::string_view(how) == "sigterm") ::kill(pid_t(child.processId()), SIGTERM);
    ASSERT_TRUE(child.waitForFinished(120000));
    output += child.readAllStandardOutput();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString() << child.readAllStandardError().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("exited 0 history-finished 1")) << output.toStdString();
  }
}

}  // namespace
