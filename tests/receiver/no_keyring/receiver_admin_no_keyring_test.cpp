// Without a keyring (the session bus points at nothing), a code this computer was given lives in
// memory for the rest of the run: a box it has just claimed, closed and reopened, is reached again
// with that code instead of asking the user for it.

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include <memory>

#include "receiver/receiver_admin_client.h"
#include "receiver/receiver_admin_keys.h"
#include "tests/support/loopback_tcp_server.h"

namespace receiver_admin_no_keyring_test {

using Access = QelReceiverAdmin::Access;
using Case = QelReceiverAdmin::Connection::Case;

class NoKeyring : public ::testing::Test {
 protected:
  void SetUp() override {
    qelEnsureTestApplication();
    ASSERT_TRUE(home.isValid());
    // A bus address with no bus behind it: every keyring call fails at once.
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home.filePath(QStringLiteral("no-bus"))).toUtf8());
  }

  std::unique_ptr<QelReceiverAdminClient> open(const std::shared_ptr<QelReceiverAdminKeyStore>& keys) {
    const uint16_t port = box.port();
    auto client = std::make_unique<QelReceiverAdminClient>(
        "tcp:127.0.0.1", "Desk", keys,
        [port](QelReceiverAdminClient::LinkHandler onLink) {
          return std::make_unique<QelTcpReader>(
              "127.0.0.1", port, std::nullopt, QelTcpReader::Greeting{}, [onLink](const QelTcpReader::State& state) {
                if (auto link = QelReceiverAdminClient::linkOf(state)) onLink(*link);
              });
        },
        delays);
    client->beginUse();
    return client;
  }

  // The first line the box received on a connection, once it has arrived.
  std::string firstRequest(int connection) {
    qelRunEventsUntil([&] { return box.received(connection).find('\n') != std::string::npos; });
    const std::string received = box.received(connection);
    return received.substr(0, received.find('\n'));
  }

  QTemporaryDir home;
  std::shared_ptr<QelManualClock> clock = std::make_shared<QelManualClock>();
  QelDelayQueue delays{clock, false};
  QelLoopbackTcpServer box;
};

}  // namespace receiver_admin_no_keyring_test

using receiver_admin_no_keyring_test::Access;
using receiver_admin_no_keyring_test::Case;
using receiver_admin_no_keyring_test::NoKeyring;

TEST_F(NoKeyring, AClaimedBoxStaysManagedWhenItsPageIsClosedAndReopened) {
  const std::string hello = R"({"event":"hello","receiver":{"id":"box-7","name":"Roof"},"claimed":)";
  const QString service = QStringLiteral("org.vomri.tolvane.test-admin-code");
  const std::string account = QelReceiverAdminKeyStore::account("box-7", "tcp:127.0.0.1");

  // Claimed: the box hands out its code; the keyring refuses it, and the user is told.
  auto client = open(std::make_shared<QelReceiverAdminKeys>(service));
  ASSERT_TRUE(box.waitForAccepted(1));
  box.sendTo(0, hello + "false}\n");
  EXPECT_EQ(firstRequest(0), R"({"device":"Desk","id":1,"op":"claim"})");
  box.sendTo(0, R"({"id":1,"code":"AAAA-BBBB"})" "\n");
  ASSERT_TRUE(qelRunEventsUntil([&] { return client->keyringProblem().has_value(); }));
  EXPECT_EQ(client->access(), Access::authorized);
  EXPECT_EQ(*client->keyringProblem(),
            "No system keyring is available, so this device keeps the admin code only until Tolvane quits. "
            "You'll need to enter it again after that.");

  // The page closes and reopens: a new connection, a new greeting, and the code is presented.
  client->endUse();
  clock->advance(std::chrono::seconds(int64_t(QelReceiverAdmin::kCloseDelay) + 1));
  delays.runDue();
  ASSERT_TRUE(qelRunEventsUntil([&] { return client->connection().value == Case::idle; }));
  client->beginUse();
  ASSERT_TRUE(box.waitForAccepted(2));
  box.sendTo(1, hello + "true}\n");
  // Request 2 asked the box for its state on the first connection.
  EXPECT_EQ(firstRequest(1), R"({"code":"AAAA-BBBB","id":3,"op":"auth"})");
  box.sendTo(1, R"({"id":3})" "\n");
  ASSERT_TRUE(qelRunEventsUntil([&] { return client->access() == Access::authorized; }));
  EXPECT_EQ(client->code(), "AAAA-BBBB");

  // Every keyring store of the process shares the codes kept in memory; deleting forgets them.
  QelReceiverAdminKeys other(service);
  std::optional<std::optional<std::string>> found;
  other.code(account, [&](std::optional<std::string> code) { found = code; });
  ASSERT_TRUE(qelRunEventsUntil([&] { return found.has_value(); }));
  EXPECT_EQ(*found, "AAAA-BBBB");
  other.deleteCode(account);
  EXPECT_TRUE(QelReceiverAdminKeys::processFallback()->contents().empty());
}
