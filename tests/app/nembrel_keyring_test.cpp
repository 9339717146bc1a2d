// The start and the keyring: with a keyring that never answers (one waiting on an unlock dialog
// nobody answers), the application shows its main window and starts its sources all the same, and
// with no service configured it never asks the keyring for the installation identity. Each case
// runs in a process of its own, whose glue is built from the case's settings.

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QUrl>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <memory>
#include <vector>

#include "app/application_delegate.h"
#include "app/main_window.h"
#include "app/vostrekandil_app.h"
#include "nembrel/keyring.h"
#include "nembrel/nembrel.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/loopback_tcp_server.h"
#include "tests/support/world_fixtures.h"
#include "world/world.h"

namespace nembrel_keyring_test {

// A keyring that takes every call and answers none. A plain call would hold the caller until the
// keyring answered, so the application must never make one: each is counted and refused.
class SilentKeyring final : public KeyringStore {
 public:
  Result read(const QString&, const QString&) override { return plain(); }
  Result write(const QString&, const QString&, const QByteArray&) override { return plain(); }
  Result remove(const QString&, const QString&) override { return plain(); }
  void readLater(const QString&, const QString&, Done done) override { held.push_back(std::move(done)); }
  void writeLater(const QString&, const QString&, const QByteArray&, Done done) override {
    held.push_back(std::move(done));
  }
  void removeLater(const QString&, const QString&, Done done) override { held.push_back(std::move(done)); }

  int plainCalls = 0;
  std::vector<Done> held;

 private:
  Result plain() {
    ++plainCalls;
    return {Status::failed, 1, {}};
  }
};

// The child's side: the application over a world with one real TCP feed, the glue configured with
// the silent keyring and, in the "service" mode, a service address.
TEST(NembrelKeyringChild, StartsTheApplication) {
  const QByteArray mode = qgetenv("QEL_NEMBREL_KEYRING_CHILD");
  if (mode.isEmpty()) GTEST_SKIP() << "runs only as the child process of NembrelKeyring";
  qelEnsureWidgetsTestApplication();
  auto keyring = std::make_shared<SilentKeyring>();
  QelNembrel::Settings settings;
  // Never contacted: the model waits for the identity first.
  if (mode == "service") settings.serviceAddress = QUrl(QStringLiteral("https://127.0.0.1:9/"));
  settings.keyring = keyring;
  QelNembrel::configure(std::move(settings));
  // Built now from these settings, so that the application's own (from its information file) come
  // too late to change them.
  QelNembrel::shared();

  QelLoopbackTcpServer feed;
  QelWorldFixture fixture;
  QelWorld& world = fixture.makeWorld(false);
  world.setNetworkConfigs({QelWorldFixture::source(QelNetworkConfigType::adsbTcp, "Roof", feed.port())});
  QelApplicationDelegate delegate;
  QElapsedTimer clock;
  clock.start();
  VostrekandilApp app(*qobject_cast<QApplication*>(QCoreApplication::instance()),
                      VostrekandilApp::Options{&world, &delegate, true, false});
  const qint64 windowAfter = clock.elapsed();
  QelMainWindow* window = nullptr;
  for (QWidget* open : QApplication::topLevelWidgets())
    if (auto* main = qobject_cast<QelMainWindow*>(open); main && main->isVisible()) window = main;
  EXPECT_NE(window, nullptr);
  ASSERT_TRUE(feed.waitForAccepted(1));
  const qint64 feedAfter = clock.elapsed();
  EXPECT_TRUE(world.isSetup());
  // Asked once the sources run, without waiting, and only when there is a service to tell.
  if (mode == "service") {
    EXPECT_TRUE(qelRunEventsUntil([&] { return !keyring->held.empty(); }));
  }
  EXPECT_EQ(keyring->held.size(), mode == "service" ? 1u : 0u);
  EXPECT_EQ(keyring->plainCalls, 0);
  EXPECT_EQ(app.nembrel().isDeviceSettled(), mode != "service");
  std::printf("%s: window shown after %lld ms, feed connected after %lld ms, keyring calls %zu\n", mode.constData(),
              static_cast<long long>(windowAfter), static_cast<long long>(feedAfter), keyring->held.size());
  std::fflush(stdout);
}

TEST(NembrelKeyring, AKeyringThatNeverAnswersHoldsNeitherTheWindowNorTheSources) {
  qelEnsureWidgetsTestApplication();
  for (const char* mode : {"service", "none"}) {
    SCOPED_TRACE(mode);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QEL_NEMBREL_KEYRING_CHILD"), QString::fromLatin1(mode));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=NembrelKeyringChild.*")});
    ASSERT_TRUE(child.waitForStarted());
    // A generous guard against a hang; nothing here measures time.
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAllStandardOutput();
    std::printf("%s", output.constData());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString() << child.readAllStandardError().toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
  }
}

}  // namespace nembrel_keyring_test
