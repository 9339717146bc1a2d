#pragma once
// A receiver box's administration client for tests, in place of a box on the network: it records
// the requests sent and lets the test answer them, counts how often the connection was opened and
// closed, and lets the test set what the box reported.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "receiver/receiver_admin.h"

class QelFakeReceiverAdmin final : public QelReceiverAdmin {
 public:
  struct Sent {
    std::string op;
    std::vector<QelJsonValue::Member> arguments;
    double wait = 0;
    std::function<void(Reply)> done;
  };

  explicit QelFakeReceiverAdmin(QelDelayQueue& delays) : QelReceiverAdmin(delays) {}

  void request(const std::string& op, std::vector<QelJsonValue::Member> arguments, double wait,
               std::function<void(Reply)> done) override {
    if (!connection().isReady()) {
      done(QelReceiverAdminError::notConnected());
      return;
    }
    sent.push_back({op, std::move(arguments), wait, std::move(done)});
  }

  // Answers the request sent `index`-th with a reply line or a failure.
  void answer(size_t index, Reply reply) {
    auto done = std::exchange(sent.at(index).done, {});
    if (done) done(std::move(reply));
  }
  // The text of an argument of a request sent, as JSON.
  std::string argument(size_t index, std::string_view key) const {
    for (const auto& member : sent.at(index).arguments)
      if (member.key == key) return member.value.jsonText();
    return {};
  }

  // A box that answers: ready, authorized, with a state.
  void makeReady(QelReceiverAdminState state = {}, std::optional<std::string> code = std::nullopt) {
    setConnection({Connection::Case::ready, std::nullopt});
    setAccess(Access::authorized);
    setState(std::move(state));
    setCode(std::move(code));
  }

  using QelReceiverAdmin::setAccess;
  using QelReceiverAdmin::setCode;
  using QelReceiverAdmin::setConnection;
  using QelReceiverAdmin::setHello;
  using QelReceiverAdmin::setKeyringProblem;
  using QelReceiverAdmin::setListening;
  // A survey runs (with no details), or none.
  void setListening(bool listening) {
    setListening(listening ? std::optional<QelReceiverListening>(QelReceiverListening{}) : std::nullopt);
  }
  using QelReceiverAdmin::setState;

  std::vector<Sent> sent;
  int opens = 0;
  int closes = 0;

 protected:
  void openConnection() override { ++opens; }
  void closeConnection() override { ++closes; }
};
