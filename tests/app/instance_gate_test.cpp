// One running copy per user and folders: real application processes on a temporary HOME and
// runtime folder. A second start on the same folders hands over to the running copy, which brings
// its main window forward, and ends with 0; a start on other folders runs beside it.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <signal.h>

#include <cerrno>

#include <cstdio>

#include "app/activation_token.h"
#include "app/application_delegate.h"
#include "app/instance_gate.h"
#include "app/vostrekandil_app.h"
#include "tests/support/qt_application.h"

namespace instance_gate_test {

// The child's side: the application's own start-up. "first" reports "running" and, when another
// start hands over, how its main window came forward, then quits; "next" quits as soon as it runs.
TEST(InstanceGateChild, StartsTheApplication) {
  const QByteArray mode = qgetenv("QEL_INSTANCE_CHILD");
  if (mode.isEmpty()) GTEST_SKIP() << "runs only as the child process of InstanceGate";
  int argc = 1;
  char name[] = "tolvane";
  char* argv[] = {name, nullptr};
  const int code = qelRunApplication(argc, argv, [&mode](VostrekandilApp& app) {
    std::printf("running\n");
    std::fflush(stdout);
    QelApplicationDelegate* delegate = &app.delegate();
    if (mode != "first") {
      QTimer::singleShot(0, &app, [delegate] { delegate->applicationShouldTerminate(); });
      return;
    }
    QObject::connect(&app, &VostrekandilApp::mainWindowShown, &app,
                     [delegate](QWidget* window, const std::optional<QString>& token) {
      std::printf("shown visible=%d token=%s\n", window->isVisible() ? 1 : 0,
                  token ? token->toLatin1().constData() : "none");
      std::fflush(stdout);
      delegate->applicationShouldTerminate();
    });
  });
  std::printf("exited %d\n", code);
  std::fflush(stdout);
  EXPECT_EQ(code, 0);
}

class InstanceGate : public ::testing::Test {
 protected:
  void SetUp() override {
    qelEnsureTestApplication();
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("run")));
    ASSERT_TRUE(QFile::setPermissions(home.filePath(QStringLiteral("run")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  }

  // Starts the child in `mode` over the settings and data folders named `folders`, with the
  // launcher's environment `launcher` on top.
  void start(QProcess& child, const char* mode, const QString& folders,
             const QProcessEnvironment& launcher = QProcessEnvironment()) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
    environment.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
    for (const QString& name : launcher.keys()) environment.insert(name, launcher.value(name));
    const QString base = home.filePath(folders);
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), base + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), base + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), base + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QEL_INSTANCE_CHILD"), QString::fromLatin1(mode));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=InstanceGateChild.*")});
    ASSERT_TRUE(child.waitForStarted());
  }

  // Reads the child's output until it holds `text` or the child ends; generous guards against a
  // hang, nothing here measures time.
  static bool waitFor(QProcess& child, QByteArray& output, const char* text) {
    for (int i = 0; i < 1200 && !output.contains(text); ++i) {
      if (child.state() != QProcess::Running && child.bytesAvailable() == 0) break;
      child.waitForReadyRead(100);
      output += child.readAllStandardOutput();
    }
    return output.contains(text);
  }

  static void finish(QProcess& child, QByteArray& output) {
    EXPECT_TRUE(child.waitForFinished(120000));
    output += child.readAllStandardOutput();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString() << child.readAllStandardError().toStdString();
  }

  QTemporaryDir home;
};

TEST_F(InstanceGate, ASecondStartOnTheSameFoldersHandsOverAndOneOnOtherFoldersRuns) {
  QProcess first;
  QByteArray firstOutput;
  start(first, "first", QStringLiteral("a"));
  ASSERT_TRUE(waitFor(first, firstOutput, "running")) << firstOutput.toStdString()
                                                      << first.readAllStandardError().toStdString();

  // Other folders: another copy, which runs beside the first.
  QProcess other;
  QByteArray otherOutput;
  start(other, "next", QStringLiteral("b"));
  finish(other, otherOutput);
  EXPECT_TRUE(otherOutput.contains("running")) << otherOutput.toStdString();

  // The same folders: the second start hands over and ends without running, passing on the
  // token its launcher gave it.
  QProcess second;
  QByteArray secondOutput;
  QProcessEnvironment launcher;
  launcher.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QStringLiteral("gnome-shell/Tolvane/1234-5-host_TIME42"));
  start(second, "next", QStringLiteral("a"), launcher);
  finish(second, secondOutput);
  EXPECT_FALSE(secondOutput.contains("running")) << secondOutput.toStdString();
  EXPECT_TRUE(secondOutput.contains("exited 0")) << secondOutput.toStdString();

  EXPECT_TRUE(waitFor(first, firstOutput, "shown visible=1 token=gnome-shell/Tolvane/1234-5-host_TIME42"))
      << firstOutput.toStdString();
  finish(first, firstOutput);
  EXPECT_TRUE(firstOutput.contains("exited 0")) << firstOutput.toStdString();
}

// A running copy that is stopped leaves the kernel to take the hand-over's line unread: the next
// start says it is not answered and ends with an error instead of opening the same folders again.
TEST_F(InstanceGate, AStartBesideAStoppedCopySaysSoAndDoesNotRun) {
  QProcess first;
  QByteArray firstOutput;
  start(first, "first", QStringLiteral("a"));
  ASSERT_TRUE(waitFor(first, firstOutput, "running")) << firstOutput.toStdString();
  ASSERT_EQ(::kill(pid_t(first.processId()), SIGSTOP), 0);

  QProcess second;
  QByteArray secondOutput;
  start(second, "next", QStringLiteral("a"));
  EXPECT_TRUE(second.waitForFinished(120000));
  secondOutput += second.readAllStandardOutput();
  const QByteArray secondErrors = second.readAllStandardError();
  EXPECT_EQ(second.exitCode(), 1) << secondOutput.toStdString();
  EXPECT_FALSE(secondOutput.contains("running")) << secondOutput.toStdString();
  EXPECT_TRUE(secondErrors.contains("not answering")) << secondErrors.toStdString();

  // Woken, the first copy reads what waited for it and comes forward.
  ASSERT_EQ(::kill(pid_t(first.processId()), SIGCONT), 0);
  EXPECT_TRUE(waitFor(first, firstOutput, "shown visible=1")) << firstOutput.toStdString();
  finish(first, firstOutput);
}

// Only another holder makes the lock "held": a lock that fails for another reason (a folder on a
// file system without locks) starts the copy alone at once rather than waiting on a copy that
// does not run.
int lockHeldElsewhere(int, int) {
  errno = EWOULDBLOCK;
  return -1;
}
int noLocksHere(int, int) {
  errno = ENOLCK;
  return -1;
}

TEST(InstanceGateLock, OnlyAnotherHolderIsARunningCopyAnyOtherLockErrorRunsAlone) {
  qelEnsureTestApplication();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString name = folder.filePath(QStringLiteral("tolvane"));
  const struct {
    QelInstanceGate::Flock flock;
    QelInstanceGate::Claim claim;
  } cases[] = {
      {nullptr, QelInstanceGate::Claim::running},
      {lockHeldElsewhere, QelInstanceGate::Claim::notAnswering},
      {noLocksHere, QelInstanceGate::Claim::alone},
  };
  for (const auto& c : cases) {
    QelInstanceGate gate(name, nullptr, c.flock);
    EXPECT_EQ(gate.claim(std::nullopt, std::chrono::milliseconds(0)), c.claim) << int(c.claim);
  }
}

TEST(InstanceGateLine, CarriesAValidActivationTokenAndHandsItToWaylandOnly) {
  EXPECT_EQ(QelInstanceGate::showLine(), QStringLiteral("show"));
  EXPECT_EQ(QelInstanceGate::showLine(QStringLiteral("abc_TIME1")), QStringLiteral("show abc_TIME1"));
  EXPECT_EQ(QelInstanceGate::activationTokenOf(QStringLiteral("show abc_TIME1")), QStringLiteral("abc_TIME1"));
  // No token, a token that could not have come from a launcher, or another line (a sign-in link).
  for (const char* line : {"show", "show ", "show a b", "show \x01", "com.vomri.tolvane://auth?code=1"})
    EXPECT_FALSE(QelInstanceGate::activationTokenOf(QString::fromLatin1(line))) << line;
  EXPECT_EQ(QelInstanceGate::showLine(QStringLiteral("a b")), QStringLiteral("show"));

  qunsetenv("XDG_ACTIVATION_TOKEN");
  QelActivationToken::hand(QStringLiteral("t1"), u"xcb");
  EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
  // Qt's xdg-shell takes it from there when the window is activated.
  QelActivationToken::hand(QStringLiteral("t1"), u"wayland-egl");
  EXPECT_EQ(qEnvironmentVariable("XDG_ACTIVATION_TOKEN"), QStringLiteral("t1"));
  qunsetenv("XDG_ACTIVATION_TOKEN");

  qputenv("DESKTOP_STARTUP_ID", "openbox-1-host_TIME7");
  EXPECT_EQ(QelActivationToken::fromEnvironment(), QStringLiteral("openbox-1-host_TIME7"));
  qputenv("XDG_ACTIVATION_TOKEN", "wl-token");
  EXPECT_EQ(QelActivationToken::fromEnvironment(), QStringLiteral("wl-token"));
  qunsetenv("XDG_ACTIVATION_TOKEN");
  qunsetenv("DESKTOP_STARTUP_ID");
}

}  // namespace instance_gate_test
