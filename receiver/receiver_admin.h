#pragma once
// The administration client of one receiver box, as the source pages use it: its connection and
// access, what the box last reported (its greeting and state), the admin code this computer holds
// for it, whether it is busy, and the requests the pages send (restart, shut down, a new admin
// code). The wire, the access negotiation and the key store of admin codes belong to the
// implementation behind this class (one per transport); the class owns what every implementation
// shares: the observed fields with their change signals, the requests built on request(), and the
// users of the connection: the first user opens it, and it closes kCloseDelay seconds (on the
// injected clock) after the last one has gone, unless a new user came meanwhile.
//
// Main thread only. Every completion runs once, on the main thread.

#include <QtCore/QObject>

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/json_value.h"
#include "model/records/receiver_admin_state.h"
#include "receiver/receiver_admin_error.h"
#include "ui/controls/receiver_admin_hold.h"
#include "world/deferred_task.h"

// The box's greeting on a new connection.
struct QelReceiverAdminHello {
  std::optional<std::string> name;
  std::string version;
  friend bool operator==(const QelReceiverAdminHello&, const QelReceiverAdminHello&) = default;
};

class QelReceiverAdmin : public QObject, public QelReceiverAdminUse {
  Q_OBJECT

 public:
  struct Connection {
    enum class Case { retrying, idle, connecting, ready, unsupported };
    Case value = Case::idle;
    std::optional<std::string> text;  // why it is retrying, when known
    bool isReady() const { return value == Case::ready; }
    friend bool operator==(const Connection&, const Connection&) = default;
  };
  enum class Access { unknown, claiming, authorizing, authorized, locked, codeChanged };

  // The reply line of a request, or why there is none.
  using Reply = std::variant<std::string, QelReceiverAdminError>;
  // Nothing on success.
  using Completion = std::function<void(std::optional<QelReceiverAdminError>)>;

  static constexpr double kCloseDelay = 5;
  static constexpr double kRequestWait = 30;

  ~QelReceiverAdmin() override;

  const Connection& connection() const { return connection_; }
  Access access() const { return access_; }
  const std::optional<QelReceiverAdminHello>& hello() const { return hello_; }
  const std::optional<QelReceiverAdminState>& state() const { return state_; }
  // A listening survey is running.
  bool isListening() const { return isListening_; }
  const std::optional<std::string>& code() const { return code_; }
  // A survey runs, or the box reports a reason it is busy.
  bool isBusy() const { return isListening_ || (state_ && state_->busy); }

  // Sends {"id", "op", arguments...} and waits up to `wait` seconds for its reply. Fails at once
  // with notConnected unless the connection is ready.
  virtual void request(const std::string& op, std::vector<QelJsonValue::Member> arguments, double wait,
                       std::function<void(Reply)> done) = 0;
  // "restart" of the whole box (`wholeReceiver`) or of its feeds only.
  void restart(bool wholeReceiver, Completion done);
  void shutDown(Completion done);
  // "code" with "reset": the box makes a new admin code, which this computer keeps.
  void resetCode(Completion done);

  // The users of the connection (QelReceiverAdminUse).
  void beginUse() override;
  void endUse() override;
  int users() const { return users_; }
  bool isOpen() const { return isOpen_; }

 Q_SIGNALS:
  void connectionChanged();
  void accessChanged();
  // hello, state or the running survey.
  void receiverChanged();
  void codeChanged();

 protected:
  explicit QelReceiverAdmin(QelDelayQueue& delays, QObject* parent = nullptr);

  // Opens the link (first user) and closes it (after the last one, see above).
  virtual void openConnection() = 0;
  virtual void closeConnection() = 0;
  // Keeps an admin code the box gave (in the key store); the default only sets code().
  virtual void keepCode(const std::string& code) { setCode(code); }

  // Each emits its signal only on a real change.
  void setConnection(Connection connection);
  void setAccess(Access access);
  void setHello(std::optional<QelReceiverAdminHello> hello);
  void setState(std::optional<QelReceiverAdminState> state);
  void setListening(bool listening);
  void setCode(std::optional<std::string> code);

 private:
  void requestDone(const std::string& op, std::vector<QelJsonValue::Member> arguments, Completion done);

  QelDelayQueue& delays_;
  Connection connection_;
  Access access_ = Access::unknown;
  std::optional<QelReceiverAdminHello> hello_;
  std::optional<QelReceiverAdminState> state_;
  bool isListening_ = false;
  std::optional<std::string> code_;
  int users_ = 0;
  bool isOpen_ = false;
  std::optional<QelDelayQueue::Token> closing_;
};
