// The administration client as the pages use it: its connection is held while anyone uses it and
// closed 5 s after the last user, its requests and their failures read as sentences, a new admin
// code is kept, and the registry gives one client per receiver box and ends every connection at
// once when the application goes.

#include <gtest/gtest.h>

#include <memory>

#include "receiver/receiver_admin_client.h"
#include "receiver/receiver_admins.h"
#include "tests/support/fake_receiver_admin.h"
#include "tests/support/qt_application.h"

namespace receiver_admin_test {

class ReceiverAdmin : public ::testing::Test {
 protected:
  ReceiverAdmin() { qelEnsureTestApplication(); }

  // The clock has to move before runDue, which would otherwise find nothing newly due. Time passes
  // only through this call, so the tests reach the 5 s close without waiting for it.
  void advance(double seconds) {
    clock->advance(std::chrono::nanoseconds(int64_t(seconds * 1e9)));
    delays.runDue();
  }

  // The order of these members matters: delays is built from clock and admin from delays, and
  // destruction runs the other way, so the client goes before the queue it was given.
  std::shared_ptr<QelManualClock> clock = std::make_shared<QelManualClock>();
  QelDelayQueue delays{clock, false};
  QelFakeReceiverAdmin admin{delays};
};

// Every call draws a fresh id, so two sources stay separate configurations even with the same
// host. Fields not set here keep their defaults; tests that need an administration port or a
// peripheral set it afterwards.
QelNetworkConfig source(QelNetworkConfigType type, std::string host) {
  QelNetworkConfig config;
  config.id = QelUuid::random();
  config.type = type;
  config.host = std::move(host);
  return config;
}

}  // namespace receiver_admin_test

using receiver_admin_test::ReceiverAdmin;
using receiver_admin_test::source;

TEST_F(ReceiverAdmin, TheConnectionStaysOpenWhileUsedAndClosesFiveSecondsAfterTheLastUser) {
  // Uses are counted: only the step from no user to one opens the connection, so the second call
  // leaves opens at 1.
  admin.beginUse();
  admin.beginUse();
  EXPECT_EQ(admin.opens, 1);
  admin.endUse();
  advance(10);
  EXPECT_EQ(admin.closes, 0);  // one user is left

  admin.endUse();
  advance(4.9);
  admin.beginUse();  // back in time: the pending close is dropped
  advance(10);
  EXPECT_TRUE(admin.isOpen());
  EXPECT_EQ(admin.opens, 1);

  // The five seconds count from this end, not from the earlier one: 4.9 s leaves the connection
  // open, and 0.1 s more makes exactly 5 s and closes it.
  admin.endUse();
  advance(4.9);
  EXPECT_EQ(admin.closes, 0);
  advance(0.1);
  EXPECT_EQ(admin.closes, 1);
  EXPECT_FALSE(admin.isOpen());
  // The count must stop at zero. If it fell to -1, the next beginUse would only bring it back to 0
  // and would not open the connection.
  admin.endUse();  // a stray end changes nothing
  EXPECT_EQ(admin.users(), 0);
  admin.beginUse();
  EXPECT_EQ(admin.opens, 2);
}

TEST_F(ReceiverAdmin, TheRegistryEndsEveryConnectionAtOnceWhateverItsUsers) {
  // Each fake shares the fixture's delay queue, so advance drives the pending closes of all three
  // clients.
  QelReceiverAdmins admins([&](const std::string&, const QelReceiver&) {
    return std::make_unique<QelFakeReceiverAdmin>(delays);
  });
  // The cast is sound because the factory above makes nothing but fakes. The registry keeps
  // ownership, so these pointers hold only while admins lives, and the three different hosts give
  // three separate clients.
  auto* held = static_cast<QelFakeReceiverAdmin*>(
      admins.admin(QelReceiver::receivers({source(QelNetworkConfigType::adsbTcp, "roof")}).front()));
  auto* leaving = static_cast<QelFakeReceiverAdmin*>(
      admins.admin(QelReceiver::receivers({source(QelNetworkConfigType::adsbTcp, "mast")}).front()));
  auto* unused = static_cast<QelFakeReceiverAdmin*>(
      admins.admin(QelReceiver::receivers({source(QelNetworkConfigType::adsbTcp, "shed")}).front()));
  held->beginUse();
  leaving->beginUse();
  leaving->endUse();  // its close is pending
  // The three clients cover the possible states: held still has a user, leaving has none but waits
  // for its delayed close, and unused was never opened, so it has nothing to close.
  admins.closeAll();
  EXPECT_EQ(held->closes, 1);
  EXPECT_EQ(leaving->closes, 1);
  EXPECT_EQ(unused->closes, 0);
  EXPECT_FALSE(held->isOpen());
  EXPECT_FALSE(leaving->isOpen());
  advance(10);
  EXPECT_EQ(leaving->closes, 1);  // the pending close was dropped

  // The user from before closeAll still ends its use later, as a page may do while the application
  // goes. The connection is already gone, so closes stays at 1 even after the delay.
  held->endUse();
  advance(10);
  EXPECT_EQ(held->closes, 1);
  held->beginUse();  // a later use opens it again
  EXPECT_TRUE(held->isOpen());
  EXPECT_EQ(held->opens, 2);
}

TEST_F(ReceiverAdmin, RequestsNeedAReadyConnectionAndFailuresReadAsSentences) {
  std::optional<QelReceiverAdminError> failed;
  // Without a connection the callback runs before restart returns, which is why failed can be
  // checked on the next line. The request is not recorded as sent either: sent holds just the two
  // later ones.
  admin.restart(false, [&](std::optional<QelReceiverAdminError> error) { failed = error; });
  EXPECT_EQ(failed, QelReceiverAdminError::notConnected());

  admin.makeReady();
  int done = 0;
  admin.restart(true, [&](std::optional<QelReceiverAdminError> error) {
    ++done;
    failed = error;
  });
  // Both requests are out at the same time, and the test answers them by their index in sent: 0 is
  // the restart, 1 the shutdown.
  admin.shutDown([&](std::optional<QelReceiverAdminError> error) { failed = error; });
  ASSERT_EQ(admin.sent.size(), 2u);
  EXPECT_EQ(admin.sent[0].op, "restart");
  // The argument is compared as JSON text, so the quotes belong to the expected value.
  EXPECT_EQ(admin.argument(0, "what"), "\"receiver\"");
  EXPECT_EQ(admin.sent[0].wait, 30);
  EXPECT_EQ(admin.sent[1].op, "shutdown");
  EXPECT_TRUE(admin.sent[1].arguments.empty());
  // Success reaches the callback as an empty optional, which also clears the notConnected error
  // left in failed by the first call.
  admin.answer(0, QelReceiverAdminReply{R"({"id":1,"ok":true})"});
  EXPECT_EQ(done, 1);
  EXPECT_EQ(failed, std::nullopt);
  admin.answer(1, QelReceiverAdminError::server("not-allowed"));
  EXPECT_EQ(failed->localizedDescription(),
            "Restarting and shutting down from the app are switched off on this receiver.");

  // A message sent by the receiver is shown as it stands. When it is empty or absent, a known code
  // such as busy or claimed picks its own sentence, and an unknown one such as melted is quoted in
  // a general sentence, so the user still has something to report.
  const struct {
    QelReceiverAdminError error;
    const char* text;
  } cases[] = {
      {QelReceiverAdminError::notConnected(), "Tolvane isn't connected to the receiver."},
      {QelReceiverAdminError::disconnected(), "The connection to the receiver was lost."},
      {QelReceiverAdminError::timedOut(), "The receiver didn't answer in time."},
      {QelReceiverAdminError::cancelled(), "Cancelled."},
      {QelReceiverAdminError::server("busy", "Still listening on dongle 2."), "Still listening on dongle 2."},
      {QelReceiverAdminError::server("busy", ""),
       "The receiver is busy listening or writing serial numbers. Try again when it's done."},
      {QelReceiverAdminError::server("bad-code"), "That isn't the receiver's admin code."},
      {QelReceiverAdminError::server("claimed"),
       "Another device already manages this receiver. Enter its admin code to manage it here too."},
      {QelReceiverAdminError::server("melted"), "The receiver said no (melted)."},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.localizedDescription(), c.text);
}

TEST_F(ReceiverAdmin, ANewCodeIsKeptOnlyWhenTheReplyCarriesOne) {
  admin.makeReady({}, "ABCD-EFGH");
  int codeChanges = 0;
  // The connection is made after makeReady has set the first code, so codeChanges counts only what
  // the two resets do.
  QObject::connect(&admin, &QelReceiverAdmin::codeChanged, [&] { ++codeChanges; });
  int done = 0;
  // done grows by one only when the callback gets no error, so the final 2 means that both resets
  // succeeded.
  admin.resetCode([&](std::optional<QelReceiverAdminError> error) { done += !error; });
  EXPECT_EQ(admin.argument(0, "reset"), "true");
  // A reply without a code is still a success, but the stored code has to survive it; losing it
  // would leave the client without the code it already had.
  admin.answer(0, QelReceiverAdminReply{R"({"id":1})"});
  EXPECT_EQ(admin.code(), "ABCD-EFGH");
  admin.resetCode([&](std::optional<QelReceiverAdminError> error) { done += !error; });
  admin.answer(1, QelReceiverAdminReply{R"({"id":2,"code":"WXYZ-2345"})"});
  EXPECT_EQ(admin.code(), "WXYZ-2345");
  EXPECT_EQ(done, 2);
  EXPECT_EQ(codeChanges, 1);
}

TEST_F(ReceiverAdmin, BusyIsASurveyOrTheBoxsOwnReason) {
  admin.makeReady();
  EXPECT_FALSE(admin.isBusy());
  admin.setListening(true);
  EXPECT_TRUE(admin.isBusy());
  // Listening is switched off again first, so that the busy text in the state is the only thing
  // that can make the client busy below.
  admin.setListening(false);
  QelReceiverAdminState state;
  state.busy = "writing serial numbers";
  admin.setState(state);
  EXPECT_TRUE(admin.isBusy());
}

TEST_F(ReceiverAdmin, TheRegistryKeepsOneClientPerBox) {
  int made = 0;
  // The counter shows whether a lookup built a client or found the one already there.
  QelReceiverAdmins admins([&](const std::string&, const QelReceiver&) {
    ++made;
    return std::make_unique<QelFakeReceiverAdmin>(delays);
  });
  // The two sources differ in feed type and in the spelling of the host, and only the second
  // carries an administration port. The key uses the lower-case host and that port, giving
  // tcp:pi.local:30200.
  auto upper = source(QelNetworkConfigType::adsbTcp, "Pi.Local");
  auto lower = source(QelNetworkConfigType::aprsTcp, "pi.local");
  lower.adminPort = 30200;
  const auto network = QelReceiver::receivers({upper, lower}).front();
  EXPECT_EQ(QelReceiverAdmins::key(network), "tcp:pi.local:30200");
  QelReceiverAdmin* first = admins.admin(network);
  EXPECT_EQ(admins.admin(network), first);
  EXPECT_EQ(made, 1);

  auto bridge = source(QelNetworkConfigType::adsbBle, "localhost");
  EXPECT_EQ(admins.admin(QelReceiver::receivers({bridge}).front()), nullptr);  // no peripheral
  // Once a peripheral is set, the key comes from its id and not from the host, which is just
  // localhost here.
  bridge.peripheralId = QelUuid::random();
  EXPECT_EQ(QelReceiverAdmins::key(QelReceiver::receivers({bridge}).front()), "ble:" + bridge.peripheralId->text());
  // A local source and the placeholder have no box to administer, so they get a null pointer, and
  // callers must check for it.
  EXPECT_EQ(admins.admin(QelReceiver::receivers({source(QelNetworkConfigType::remoteIdLocal, "")}).front()), nullptr);
  EXPECT_EQ(admins.admin(QelReceiver::placeholder()), nullptr);

  // Without a factory the registry returns null even for a receiver that got a client above.
  QelReceiverAdmins none(nullptr);
  EXPECT_EQ(none.admin(network), nullptr);
}

TEST_F(ReceiverAdmin, TheStandardFactoryMakesANetworkClientKnownByTheReceiversId) {
  QelReceiverAdmins admins(QelReceiverAdmins::standardFactory());
  auto config = source(QelNetworkConfigType::adsbTcp, "Pi.Local");
  config.adminPort = 30200;
  const auto network = QelReceiver::receivers({config}).front();
  // dynamic_cast proves that the standard factory made the network client, and it passes a null
  // result on to the assertion.
  auto* client = dynamic_cast<QelReceiverAdminClient*>(admins.admin(network));
  ASSERT_NE(client, nullptr);
  // The client's own key is the id of the receiver it was made for.
  EXPECT_EQ(client->key(), network.id);
  EXPECT_FALSE(client->deviceName().empty());
  EXPECT_EQ(client->connection().value, QelReceiverAdmin::Connection::Case::idle);

  auto bridge = source(QelNetworkConfigType::adsbBle, "localhost");
  bridge.peripheralId = QelUuid::random();
  // A Bluetooth receiver's client goes through its bridge; made idle, it opens nothing yet.
  const auto overBluetooth = QelReceiver::receivers({bridge}).front();
  auto* bluetooth = dynamic_cast<QelReceiverAdminClient*>(admins.admin(overBluetooth));
  ASSERT_NE(bluetooth, nullptr);
  EXPECT_EQ(bluetooth->key(), overBluetooth.id);
  EXPECT_EQ(bluetooth->connection().value, QelReceiverAdmin::Connection::Case::idle);
  // The lookup goes by the receiver passed in, so without its peripheral the bridge gets null,
  // although a client was made for it a moment ago.
  bridge.peripheralId.reset();
  EXPECT_EQ(admins.admin(QelReceiver::receivers({bridge}).front()), nullptr);
}
