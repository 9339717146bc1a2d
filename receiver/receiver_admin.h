#pragma once
// The administration client of one receiver box, as the pages use it: its connection and access,
// what the box last reported (its greeting and state), the running listening survey, the admin
// code this computer holds for it, whether it is busy, and one request per administrative action.
// The wire, the access negotiation and the key store of admin codes belong to the implementation
// behind this class (QelReceiverAdminClient, or a fake in tests); the class owns what every
// implementation shares: the observed fields with their change signals, the requests built on
// request(), and the users of the connection: the first user opens it, and it closes kCloseDelay
// seconds (on the injected clock) after the last one has gone, unless a new user came meanwhile.
//
// Main thread only. Every completion runs once, on the main thread.

#include <QtCore/QObject>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/json_value.h"
#include "model/records/receiver_admin_state.h"
#include "receiver/receiver_admin_error.h"
#include "receiver/receiver_admin_reply.h"
#include "ui/controls/receiver_admin_hold.h"
#include "world/deferred_task.h"

// A listening survey that this client started and that has not ended.
struct QelReceiverListening {
  int64_t id = 0;  // the number of the "listen" request
  std::vector<QelDongleRole> bands;  // as asked, else the box's usual plan: adsb, uat, vdl2, acars, ais, aprs
  std::vector<std::string> dongles;
  std::map<std::string, std::map<std::string, int64_t>> counts;  // dongle key to band text to count
  double progress = 0;  // 0 to 1, never falling
  QelClock::TimePoint started{};
  bool isCancelling = false;

  // The first band not yet counted on every dongle (any band, with no dongles); nothing when all
  // are counted or no bands were named.
  std::optional<QelDongleRole> currentBand() const;
  bool hasCounted(QelDongleRole band) const;
  // What the named bands take: adsb 10 s, aprs 60, ais 20, acars 20, vdl2 20, uat 10, sonde 60.
  double expectedSeconds() const;

  friend bool operator==(const QelReceiverListening&, const QelReceiverListening&) = default;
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

  // The reply of a request, or why there is none.
  using Reply = std::variant<QelReceiverAdminReply, QelReceiverAdminError>;
  // Nothing on success.
  using Completion = std::function<void(std::optional<QelReceiverAdminError>)>;
  // A serial number written: whether the dongles must be plugged in again to read it, and the
  // dongle's key as the box reports it (its "key", else the key of the dongle that has the new
  // serial number in the reply's state; nothing when the reply says neither).
  struct SerialWritten {
    bool replug = false;
    std::optional<std::string> key;
    friend bool operator==(const SerialWritten&, const SerialWritten&) = default;
  };
  using ReplugCompletion = std::function<void(std::variant<SerialWritten, QelReceiverAdminError>)>;
  using ListenCompletion = std::function<void(std::variant<QelReceiverListenResult, QelReceiverAdminError>)>;

  static constexpr double kCloseDelay = 5;
  static constexpr double kRequestWait = 30;
  static constexpr double kSerialsWait = 180;
  static constexpr double kListenWait = 420;

  ~QelReceiverAdmin() override;

  const Connection& connection() const { return connection_; }
  Access access() const { return access_; }
  const std::optional<QelReceiverAdminHello>& hello() const { return hello_; }
  const std::optional<QelReceiverAdminState>& state() const { return state_; }
  const std::optional<QelReceiverListening>& listening() const { return listening_; }
  // A listening survey is running.
  bool isListening() const { return listening_.has_value(); }
  const std::optional<std::string>& code() const { return code_; }
  // The sentence of the last access failure.
  const std::optional<std::string>& accessProblem() const { return accessProblem_; }
  // Set when an admin code could not be kept between runs (no system keyring).
  const std::optional<std::string>& keyringProblem() const { return keyringProblem_; }
  // A survey runs, or the box reports a reason it is busy.
  bool isBusy() const { return listening_ || (state_ && state_->busy); }

  // Sends {"id", "op", arguments...} and waits up to `wait` seconds for its reply. Fails at once
  // with notConnected unless the connection is ready.
  virtual void request(const std::string& op, std::vector<QelJsonValue::Member> arguments, double wait,
                       std::function<void(Reply)> done) = 0;
  // "restart" of the whole box (`wholeReceiver`) or of its feeds only.
  void restart(bool wholeReceiver, Completion done);
  void shutDown(Completion done);
  // "code" with "reset": the box makes a new admin code, which this computer keeps.
  void resetCode(Completion done);
  // "state": the reply's state, when it has one, replaces the state.
  void refreshState(Completion done);
  // "settings" with "values"; an empty map sends nothing and succeeds.
  void changeSettings(const std::map<std::string, std::string>& values, Completion done);
  // "assign" with "dongles" (key to job text or "none"), and "unpin" when the jobs go back to the
  // box's own choice.
  void assign(const std::map<std::string, std::string>& jobs, bool unpin, Completion done);
  // "serials" for one dongle, or "fix" for all that need serial numbers of their own.
  void writeSerial(const std::string& serial, const std::string& dongleKey, ReplugCompletion done);
  void fixSerials(ReplugCompletion done);
  // Presents a typed admin code; a malformed one fails at once with "bad-code".
  virtual void authorize(const std::string& typed, Completion done);
  // Starts a listening survey (on the given bands and dongles, or the box's choice) and waits for
  // its result; a survey the user cancelled fails with `cancelled`.
  void listen(std::optional<std::vector<QelDongleRole>> bands, std::optional<std::vector<std::string>> dongles,
              ListenCompletion done);
  // Asks the box to stop the running survey, once.
  void cancelListening();

  // The users of the connection (QelReceiverAdminUse).
  void beginUse() override;
  void endUse() override;
  // Ends the connection now, whoever still uses it (the application is going): a pending close is
  // dropped, and a later use opens the connection again.
  void closeNow();
  int users() const { return users_; }
  bool isOpen() const { return isOpen_; }
  // The clock requests are timed on; a survey's start is a time of it.
  const std::shared_ptr<QelClock>& clock() const { return delays_.clock(); }

 Q_SIGNALS:
  void connectionChanged();
  void accessChanged();
  // hello, state or the running survey.
  void receiverChanged();
  void codeChanged();
  // accessProblem or keyringProblem.
  void problemChanged();

 protected:
  explicit QelReceiverAdmin(QelDelayQueue& delays, QObject* parent = nullptr);

  // Opens the link (first user) and closes it (after the last one, see above).
  virtual void openConnection() = 0;
  virtual void closeConnection() = 0;
  // A state reported by the box (an event or a reply); the default only sets state().
  virtual void applyState(QelReceiverAdminState state) { setState(std::move(state)); }
  // Keeps an admin code the box gave (in the key store); the default only sets code().
  virtual void keepCode(const std::string& code) { setCode(code); }
  // Access was granted with a typed code: keep it; the default only sets code() and access.
  virtual void codeAccepted(const std::string& code);
  // The number the next request will get (a survey is known by it).
  virtual int64_t nextRequestId() const { return 0; }

  // Each emits its signal only on a real change.
  void setConnection(Connection connection);
  void setAccess(Access access);
  void setHello(std::optional<QelReceiverAdminHello> hello);
  void setState(std::optional<QelReceiverAdminState> state);
  void setListening(std::optional<QelReceiverListening> listening);
  void setCode(std::optional<std::string> code);
  void setAccessProblem(std::optional<std::string> problem);
  void setKeyringProblem(std::optional<std::string> problem);
  // The survey of that request ended: forget it when it is still the one held.
  void finishListening(int64_t id);
  QelDelayQueue& delays() const { return delays_; }

 private:
  void requestDone(const std::string& op, std::vector<QelJsonValue::Member> arguments, Completion done);
  void requestSerials(std::vector<QelJsonValue::Member> arguments, std::optional<std::string> serial,
                      ReplugCompletion done);

  QelDelayQueue& delays_;
  Connection connection_;
  Access access_ = Access::unknown;
  std::optional<QelReceiverAdminHello> hello_;
  std::optional<QelReceiverAdminState> state_;
  std::optional<QelReceiverListening> listening_;
  std::optional<std::string> code_;
  std::optional<std::string> accessProblem_;
  std::optional<std::string> keyringProblem_;
  int users_ = 0;
  bool isOpen_ = false;
  std::optional<QelDelayQueue::Token> closing_;
};
