// Admin codes in a real Secret Service: a private message bus with gnome-keyring on it, in a home
// of its own. Skipped with a message when either program is missing or the keyring does not come
// up; every wait is bounded so a keyring that never answers ends the test instead of hanging it.

#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

#include "receiver/receiver_admin_keys.h"
#include "tests/support/loopback_tcp_server.h"

namespace receiver_admin_keys_test {

// Runs a private D-Bus daemon and a gnome-keyring daemon as child processes in a temporary home,
// then stores, replaces, looks up and deletes admin codes through that keyring. Setup goes in a
// fixed order: folders and environment first, then the bus, whose printed address the keyring and
// this process both need, then the keyring. A missing program or a daemon that does not come up
// skips the test. Answers arrive through callbacks, so the test runs the event loop with a time
// limit until each one is in.
class PrivateKeyring : public ::testing::Test {
 protected:
  void SetUp() override {
    qelEnsureTestApplication();
    const QString busProgram = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    const QString keyringProgram = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (busProgram.isEmpty() || keyringProgram.isEmpty())
      GTEST_SKIP() << "dbus-daemon or gnome-keyring-daemon is not installed";
    ASSERT_TRUE(home.isValid());
    for (const char* folder : {"data", "config", "cache", "run"}) QDir(home.path()).mkpath(QString::fromLatin1(folder));
    // The runtime directory must be accessible to its owner only, as the XDG base directory rules
    // require.
    QFile::setPermissions(home.filePath(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                   QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const std::pair<const char*, QString> variables[] = {
        {"HOME", home.path()},
        {"XDG_DATA_HOME", home.filePath(QStringLiteral("data"))},
        {"XDG_CONFIG_HOME", home.filePath(QStringLiteral("config"))},
        {"XDG_CACHE_HOME", home.filePath(QStringLiteral("cache"))},
        {"XDG_RUNTIME_DIR", home.filePath(QStringLiteral("run"))},
    };
    // Set twice: `environment` is a copy for the child processes, while qputenv changes this
    // process, where the code under test runs.
    for (const auto& [name, value] : variables) {
      environment.insert(QString::fromLatin1(name), value);
      qputenv(name, value.toLocal8Bit());
    }

    bus.setProcessEnvironment(environment);
    // Without forking, the daemon stays the direct child that TearDown can kill; its address comes
    // as a line on standard output.
    bus.start(busProgram, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    // The wait also ends when the bus exits early, so a readable line is checked for once more.
    if (!bus.waitForStarted(5000) ||
        !qelRunEventsUntil([&] { return bus.canReadLine() || bus.state() != QProcess::Running; }, 5000) ||
        !bus.canReadLine())
      GTEST_SKIP() << "the private message bus did not start";
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);

    keyring.setProcessEnvironment(environment);
    keyring.start(keyringProgram, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                   QStringLiteral("--components=secrets")});
    if (!keyring.waitForStarted(5000)) GTEST_SKIP() << "gnome-keyring-daemon did not start";
    // With --unlock the daemon reads the password from standard input up to its end, so the
    // channel has to be closed.
    keyring.write("test-password");
    keyring.closeWriteChannel();
    QDBusConnection probe = QDBusConnection::connectToBus(address, QStringLiteral("tolvane-keyring-probe"));
    // A started process is not yet a usable keyring; owning the Secret Service name on the bus is
    // the sign awaited.
    const bool up = qelRunEventsUntil(
        [&] {
          return probe.isConnected() &&
                 probe.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
        },
        10000);
    QDBusConnection::disconnectFromBus(QStringLiteral("tolvane-keyring-probe"));
    if (!up) GTEST_SKIP() << "gnome-keyring did not come up on the private bus";
  }

  void TearDown() override {
    // Also runs after a skipped SetUp, when either process may never have started. The keyring
    // goes before the bus it is connected to.
    for (QProcess* process : {&keyring, &bus}) {
      if (process->state() == QProcess::NotRunning) continue;
      process->kill();
      process->waitForFinished(3000);
    }
  }

  // Declared first and so destroyed last, after both processes that use the folder.
  QTemporaryDir home;
  QProcess bus;
  QProcess keyring;
};

}  // namespace receiver_admin_keys_test

using receiver_admin_keys_test::PrivateKeyring;

TEST_F(PrivateKeyring, ACodeIsKeptReplacedFoundAndDeleted) {
  QelReceiverAdminKeys keys(QStringLiteral("org.vomri.tolvane.test-admin-code"));
  const std::string account = QelReceiverAdminKeyStore::account("box-1", "tcp:roof.local");

  // Empty means no answer yet, which false (answered, but not kept) must not be confused with.
  std::optional<bool> kept;
  keys.saveCode("AAAA-BBBB", account, "Roof", [&](bool k) { kept = k; });
  ASSERT_TRUE(qelRunEventsUntil([&] { return kept.has_value(); }, 20000)) << "the keyring did not answer";
  ASSERT_TRUE(*kept);
  kept.reset();
  keys.saveCode("CCCC-DDDD", account, std::nullopt, [&](bool k) { kept = k; });
  ASSERT_TRUE(qelRunEventsUntil([&] { return kept.has_value(); }, 20000));

  // The outer optional tells whether the callback ran, the inner one whether a code was found.
  std::optional<std::optional<std::string>> found;
  keys.code(account, [&](std::optional<std::string> code) { found = code; });
  ASSERT_TRUE(qelRunEventsUntil([&] { return found.has_value(); }, 20000));
  EXPECT_EQ(*found, "CCCC-DDDD");

  found.reset();
  // Same box identity at another address: a different account, so the lookup finds nothing.
  keys.code(QelReceiverAdminKeyStore::account("box-1", "tcp:elsewhere"), [&](auto code) { found = code; });
  ASSERT_TRUE(qelRunEventsUntil([&] { return found.has_value(); }, 20000));
  EXPECT_EQ(*found, std::nullopt);

  // Deleting reports nothing back, so the lookup issued right after it has to show that the code
  // is gone.
  keys.deleteCode(account);
  found.reset();
  keys.code(account, [&](auto code) { found = code; });
  ASSERT_TRUE(qelRunEventsUntil([&] { return found.has_value(); }, 20000));
  EXPECT_EQ(*found, std::nullopt);
}
