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

#include <cstdio>

#include "app/application_delegate.h"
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
    QObject::connect(&app, &VostrekandilApp::mainWindowShown, &app, [delegate](QWidget* window) {
      std::printf("shown visible=%d\n", window->isVisible() ? 1 : 0);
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

  // Starts the child in `mode` over the settings and data folders named `folders`.
  void start(QProcess& child, const char* mode, const QString& folders) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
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

  // The same folders: the second start hands over and ends without running.
  QProcess second;
  QByteArray secondOutput;
  start(second, "next", QStringLiteral("a"));
  finish(second, secondOutput);
  EXPECT_FALSE(secondOutput.contains("running")) << secondOutput.toStdString();
  EXPECT_TRUE(secondOutput.contains("exited 0")) << secondOutput.toStdString();

  EXPECT_TRUE(waitFor(first, firstOutput, "shown visible=1")) << firstOutput.toStdString();
  finish(first, firstOutput);
  EXPECT_TRUE(firstOutput.contains("exited 0")) << firstOutput.toStdString();
}

}  // namespace instance_gate_test
