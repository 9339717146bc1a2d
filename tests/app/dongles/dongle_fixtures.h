#pragma once
// The dongle views against a scripted receiver box: the Sources window's fixture (a live world
// over a temporary folder) whose administration registry makes real clients that reach a box on
// a loopback TCP port. The test plays the box: it greets the client (unclaimed, so the client
// claims it and is authorized), answers its requests by number, and sends state events.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

#include <memory>
#include <string>
#include <vector>

#include "receiver/receiver_admin_client.h"
#include "ui/controls/settings_text.h"
#include "tests/app/sources_window/sources_fixtures.h"
#include "tests/support/loopback_tcp_server.h"

class QelDongleBoxFixture : public ::testing::Test, public QelSourcesWindowFixture {
 public:
  static constexpr const char* kReceiverId = "tcp:roof.local";

  QelDongleBoxFixture() {
    admins.setFactory([this](const std::string& key, const QelReceiver&) -> std::unique_ptr<QelReceiverAdmin> {
      const uint16_t port = box.port();
      auto client = std::make_unique<QelReceiverAdminClient>(
          kReceiverId, "Desk", keys,
          [port](QelReceiverAdminClient::LinkHandler onLink) {
            auto reader = std::make_unique<QelTcpReader>(
                "127.0.0.1", port, std::nullopt, QelTcpReader::Greeting{},
                [onLink](const QelTcpReader::State& state) {
                  if (auto link = QelReceiverAdminClient::linkOf(state)) onLink(*link);
                });
            reader->setRetryDelayScale(0.01);
            return reader;
          },
          world->delays());
      clients[key] = client.get();
      return client;
    });
    for (auto [type, port] : {std::pair{QelNetworkConfigType::adsbTcp, 30047}, {QelNetworkConfigType::aprsTcp, 8001}}) {
      QelNetworkConfig config = source(type, "Roof", port);
      config.host = "roof.local";
      world->sourceEdits().saveSource(config);
    }
  }
  ~QelDongleBoxFixture() override {
    for (QWidget* widget : QApplication::topLevelWidgets()) widget->close();
    flush();
  }

  QelReceiver receiver() { return *QelReceiver::find(world->networkConfigs(), kReceiverId); }
  QelReceiverAdminClient& admin() {
    if (clients.empty()) admins.admin(receiver());
    return *clients.begin()->second;
  }

  // Waits for the connection, greets it as an unclaimed box, grants the claim and answers the
  // client's question for the state with `state`.
  void greet(const std::string& state, const std::string& name = "Roof") {
    admin();
    ASSERT_TRUE(box.waitForAccepted(connection + 1));
    send(R"({"event":"hello","protocol":1,"receiver":{"id":"box-1","name":")" + name +
         R"(","version":"2.0"},"claimed":false})");
    answer("claim", R"("code":"AAAA-BBBB")");
    answer("state", R"("state":)" + state);
    ASSERT_TRUE(until([&] { return admin().state().has_value(); }));
  }
  void sendState(const std::string& state) {
    const auto before = admin().state();
    send(R"({"event":"state","state":)" + state + "}");
    ASSERT_TRUE(until([&] { return admin().state() != before; }));
  }
  // One line: the line breaks of a readable test text become spaces.
  void send(std::string line) {
    std::replace(line.begin(), line.end(), '\n', ' ');
    box.sendTo(connection, line + "\n");
  }

  // The requests the box received, as JSON, in order.
  std::vector<QelJsonValue> requests() const {
    std::vector<QelJsonValue> lines;
    const std::string received = box.received(connection);
    for (size_t start = 0, end; (end = received.find('\n', start)) != std::string::npos; start = end + 1)
      if (auto json = QelJsonValue::parse(received.substr(start, end - start))) lines.push_back(*json);
    return lines;
  }
  std::vector<QelJsonValue> requestsOf(const std::string& op) const {
    std::vector<QelJsonValue> found;
    for (const auto& request : requests())
      if (field(request, "op") == "\"" + op + "\"") found.push_back(request);
    return found;
  }
  // Waits for the next unanswered request of `op` and answers it with `members` (JSON members
  // without braces, may be empty); gives the request.
  QelJsonValue answer(const std::string& op, const std::string& members = "") {
    QelJsonValue request;
    EXPECT_TRUE(until([&] {
      for (const auto& candidate : requestsOf(op))
        if (!answered.count(field(candidate, "id"))) {
          request = candidate;
          return true;
        }
      return false;
    })) << "no " << op << " request in " << box.received(connection);
    const std::string id = field(request, "id");
    answered.insert(id);
    send("{\"id\":" + id + (members.empty() ? "" : "," + members) + "}");
    return request;
  }
  // Waits for a request of `op` without answering it.
  QelJsonValue waitFor(const std::string& op, size_t count = 1) {
    EXPECT_TRUE(until([&] { return requestsOf(op).size() >= count; })) << box.received(connection);
    const auto found = requestsOf(op);
    return found.size() >= count ? found[count - 1] : QelJsonValue();
  }
  static std::string field(const QelJsonValue& request, std::string_view key) {
    const QelJsonValue* value = request.find(key);
    return value ? value->jsonText() : std::string();
  }
  static bool until(const std::function<bool()>& condition) {
    return qelRunEventsUntil([&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return condition();
    });
  }
  // Lets what is in flight arrive, for checks that something did not happen.
  static void settleEvents() {
    for (int i = 0; i < 20; ++i) qelRunEventsUntil([] { return false; }, 5);
  }
  // Every text shown under `root`, in order, joined with "|".
  static QString shownTexts(QWidget* root);

  QelLoopbackTcpServer box;
  int connection = 0;
  std::set<std::string> answered;
  std::shared_ptr<QelReceiverAdminMemoryKeys> keys = std::make_shared<QelReceiverAdminMemoryKeys>();
  std::map<std::string, QelReceiverAdminClient*> clients;
};

inline QString QelDongleBoxFixture::shownTexts(QWidget* root) {
  QStringList texts;
  for (QObject* child : root->findChildren<QObject*>()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (!widget || !widget->isVisibleTo(root)) continue;
    if (auto* text = qobject_cast<QelSettingsText*>(widget)) texts << text->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(widget); button && !button->text().isEmpty())
      texts << button->text();
  }
  return texts.join(u'|');
}
