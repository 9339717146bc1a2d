/*
 * Turns administration actions on a receiver box into named requests and keeps what is known of
 * the box for observers. An action builds its JSON arguments and passes them to request() with a
 * waiting time; the reply handler separates errors from answers, updates the kept values where
 * needed and then calls the caller's completion. Kept values change through setters that signal
 * only real changes. Use is counted, so the first user opens the connection and the last one
 * leaving closes it after a delay.
 */
#include "receiver/receiver_admin.h"

#include <algorithm>

#include "model/records/lenient_json.h"
#include "receiver/receiver_admin_key_store.h"
#include "receiver/receiver_admin_protocol.h"

// The first band in plan order that some dongle has yet to count; nothing once all are done. With
// no dongles known, the first band stays current.
std::optional<QelDongleRole> QelReceiverListening::currentBand() const {
  for (const QelDongleRole band : bands)
    if (!hasCounted(band)) return band;
  return std::nullopt;
}

bool QelReceiverListening::hasCounted(QelDongleRole band) const {
  // all_of() is true for an empty list, so without this line a survey with no dongles would look
  // finished.
  if (dongles.empty()) return false;
  return std::all_of(dongles.begin(), dongles.end(), [&](const std::string& key) {
    const auto found = counts.find(key);
    // Asks whether an entry exists, not how large it is. With dongles A and B and an "adsb" entry
    // only under A, the band is not yet counted.
    return found != counts.end() && found->second.count(std::string(qelToString(band))) > 0;
  });
}

// Adds up time per band, whatever the number of dongles. The usual plan set in listen() comes to
// 10 + 10 + 20 + 20 + 20 + 60 = 140 seconds.
double QelReceiverListening::expectedSeconds() const {
  double seconds = 0;
  for (const QelDongleRole band : bands) {
    switch (band) {
      case QelDongleRole::adsb: case QelDongleRole::uat: seconds += 10; break;
      case QelDongleRole::aprs: case QelDongleRole::sonde: seconds += 60; break;
      case QelDongleRole::ais: case QelDongleRole::acars: case QelDongleRole::vdl2: seconds += 20; break;
    }
  }
  return seconds;
}

QelReceiverAdmin::QelReceiverAdmin(QelDelayQueue& delays, QObject* parent) : QObject(parent), delays_(delays) {}

QelReceiverAdmin::~QelReceiverAdmin() {
  // The scheduled close captures `this`, so it must not outlive the object.
  if (closing_) delays_.cancel(*closing_);
}

// For operations whose answer matters only as success or failure: the completion gets the error,
// or nullopt for any other reply.
void QelReceiverAdmin::requestDone(const std::string& op, std::vector<QelJsonValue::Member> arguments,
                                   Completion done) {
  request(op, std::move(arguments), kRequestWait, [done = std::move(done)](Reply reply) {
    if (!done) return;
    if (auto* error = std::get_if<QelReceiverAdminError>(&reply)) done(*error);
    else done(std::nullopt);
  });
}

void QelReceiverAdmin::restart(bool wholeReceiver, Completion done) {
  std::vector<QelJsonValue::Member> arguments;
  arguments.push_back({"what", QelJsonValue::string(wholeReceiver ? "receiver" : "feeds")});
  requestDone("restart", std::move(arguments), std::move(done));
}

void QelReceiverAdmin::shutDown(Completion done) { requestDone("shutdown", {}, std::move(done)); }

void QelReceiverAdmin::resetCode(Completion done) {
  std::vector<QelJsonValue::Member> arguments;
  arguments.push_back({"reset", QelJsonValue::boolean(true)});
  request("code", std::move(arguments), kRequestWait, [this, done = std::move(done)](Reply reply) {
    if (auto* error = std::get_if<QelReceiverAdminError>(&reply)) {
      if (done) done(*error);
      return;
    }
    // A reply without a code, or one that does not read, changes nothing.
    if (const auto value = QelJsonValue::parse(std::get<QelReceiverAdminReply>(reply).line))
      if (const QelJsonValue* code = value->find("code"); code && (code->isString() || code->isNumber()) &&
                                                           !code->text().empty())
        keepCode(std::string(code->text()));
    // Reports success even when no code was kept, since the box answered without an error.
    if (done) done(std::nullopt);
  });
}

void QelReceiverAdmin::refreshState(Completion done) {
  request("state", {}, kRequestWait, [this, done = std::move(done)](Reply reply) {
    if (auto* error = std::get_if<QelReceiverAdminError>(&reply)) {
      if (done) done(*error);
      return;
    }
    // A reply that does not decode or has no state leaves the old state standing and still
    // completes without an error.
    if (auto fields = QelReceiverAdminReply::Fields::decode(std::get<QelReceiverAdminReply>(reply).line); fields && fields->state)
      applyState(std::move(*fields->state));
    if (done) done(std::nullopt);
  });
}

void QelReceiverAdmin::changeSettings(const std::map<std::string, std::string>& values, Completion done) {
  // Nothing to change means no request, and the completion runs before this method returns.
  if (values.empty()) {
    if (done) done(std::nullopt);
    return;
  }
  std::vector<QelJsonValue::Member> texts;
  for (const auto& [key, value] : values) texts.push_back({key, QelJsonValue::string(value)});
  std::vector<QelJsonValue::Member> arguments;
  arguments.push_back({"values", QelJsonValue::object(std::move(texts))});
  requestDone("settings", std::move(arguments), std::move(done));
}

void QelReceiverAdmin::assign(const std::map<std::string, std::string>& jobs, bool unpin, Completion done) {
  std::vector<QelJsonValue::Member> texts;
  for (const auto& [key, job] : jobs) texts.push_back({key, QelJsonValue::string(job)});
  std::vector<QelJsonValue::Member> arguments;
  arguments.push_back({"dongles", QelJsonValue::object(std::move(texts))});
  // "unpin" is sent only when wanted. Unlike changeSettings(), an empty map still goes out, so
  // unpinning works without naming jobs.
  if (unpin) arguments.push_back({"unpin", QelJsonValue::boolean(true)});
  requestDone("assign", std::move(arguments), std::move(done));
}

void QelReceiverAdmin::writeSerial(const std::string& serial, const std::string& dongleKey, ReplugCompletion done) {
  std::vector<QelJsonValue::Member> dongles;
  dongles.push_back({dongleKey, QelJsonValue::string(serial)});
  std::vector<QelJsonValue::Member> arguments;
  arguments.push_back({"dongles", QelJsonValue::object(std::move(dongles))});
  // The serial goes along a second time so that the reply handler can find the dongle by it.
  requestSerials(std::move(arguments), serial, std::move(done));
}

void QelReceiverAdmin::fixSerials(ReplugCompletion done) {
  std::vector<QelJsonValue::Member> arguments;
  arguments.push_back({"fix", QelJsonValue::boolean(true)});
  requestSerials(std::move(arguments), std::nullopt, std::move(done));
}

void QelReceiverAdmin::requestSerials(std::vector<QelJsonValue::Member> arguments, std::optional<std::string> serial,
                                      ReplugCompletion done) {
  request("serials", std::move(arguments), kSerialsWait,
          [serial = std::move(serial), done = std::move(done)](Reply reply) {
            if (!done) return;
            if (auto* error = std::get_if<QelReceiverAdminError>(&reply)) return done(*error);
            SerialWritten written;
            const std::string& line = std::get<QelReceiverAdminReply>(reply).line;
            // A reply that does not decode still completes as written, with neither a key nor
            // replug information.
            if (auto fields = QelReceiverAdminReply::Fields::decode(line)) {
              written.replug = fields->replug;
              if (const auto value = QelJsonValue::parse(line)) written.key = qelLenientString(*value, "key");
              // The reply's own "key" comes first. Failing that, the dongle that now carries the
              // written serial gives its key: after writing "0042", a state listing key K2 with
              // serial "0042" yields K2. fixSerials() passes no serial, so it has no such
              // fallback.
              if (!written.key && serial && fields->state)
                for (const auto& dongle : fields->state->dongles)
                  if (dongle.serial == serial) {
                    written.key = dongle.key;
                    break;
                  }
            }
            done(std::move(written));
          });
}

void QelReceiverAdmin::authorize(const std::string& typed, Completion done) {
  // The code is checked before the connection, so a mistyped code is reported as such even while
  // nothing is connected.
  const auto code = qelNormalizedAdminCode(typed);
  if (!code) {
    if (done) done(QelReceiverAdminError::server("bad-code", "An admin code is eight letters and digits, like B4TN-H9WR."));
    return;
  }
  if (!hello_) {
    if (done) done(QelReceiverAdminError::notConnected());
    return;
  }
  std::vector<QelJsonValue::Member> arguments;
  arguments.push_back({"code", QelJsonValue::string(*code)});
  request("auth", std::move(arguments), kRequestWait, [this, code = *code, done = std::move(done)](Reply reply) {
    if (auto* error = std::get_if<QelReceiverAdminError>(&reply)) {
      if (done) done(*error);
      return;
    }
    codeAccepted(code);
    // The refresh runs on its own. The completion below does not wait for it and may still find
    // the old state.
    refreshState(nullptr);
    if (done) done(std::nullopt);
  });
}

// Each setter signals at once, so a slot on codeChanged can still see the previous access and
// access problem.
void QelReceiverAdmin::codeAccepted(const std::string& code) {
  setCode(code);
  setAccess(Access::authorized);
  setAccessProblem(std::nullopt);
}

void QelReceiverAdmin::listen(std::optional<std::vector<QelDongleRole>> bands,
                              std::optional<std::vector<std::string>> dongles, ListenCompletion done) {
  QelReceiverListening survey;
  survey.id = nextRequestId();
  // Without bands asked for, the box listens on its usual plan, which the progress is shown against.
  if (bands) survey.bands = *bands;
  else
    survey.bands = {QelDongleRole::adsb,  QelDongleRole::uat, QelDongleRole::vdl2,
                    QelDongleRole::acars, QelDongleRole::ais, QelDongleRole::aprs};
  if (dongles) survey.dongles = *dongles;
  else if (state_)
    for (const auto& dongle : state_->dongles) survey.dongles.push_back(dongle.key);
  // Monotonic time keeps the progress right when the wall clock is changed.
  survey.started = delays_.clock()->monotonicNow();
  const int64_t id = survey.id;
  // The survey is in place before the request goes out, so the reply handler can find it by its
  // id.
  setListening(std::move(survey));

  std::vector<QelJsonValue::Member> arguments;
  // Only lists the caller gave are sent; the defaults filled in above serve the progress display.
  // A given but empty list is sent as an empty array, which is not the same as leaving it out.
  if (bands) {
    std::vector<QelJsonValue> names;
    for (const QelDongleRole band : *bands) names.push_back(QelJsonValue::string(std::string(qelToString(band))));
    arguments.push_back({"bands", QelJsonValue::array(std::move(names))});
  }
  if (dongles) {
    std::vector<QelJsonValue> keys;
    for (const auto& key : *dongles) keys.push_back(QelJsonValue::string(key));
    arguments.push_back({"dongles", QelJsonValue::array(std::move(keys))});
  }
  request("listen", std::move(arguments), kListenWait, [this, id, done = std::move(done)](Reply reply) {
    // Has to be read before finishListening() clears the survey. A cancelled survey ends as
    // cancelled even if the box still sent a result or an error.
    const bool cancelled = listening_ && listening_->id == id && listening_->isCancelling;
    finishListening(id);
    if (!done) return;
    if (cancelled) return done(QelReceiverAdminError::cancelled());
    if (auto* error = std::get_if<QelReceiverAdminError>(&reply)) return done(*error);
    const auto value = QelJsonValue::parse(std::get<QelReceiverAdminReply>(reply).line);
    auto result = value ? QelReceiverListenResult::decode(*value) : std::nullopt;
    if (!result) return done(QelReceiverAdminError::server("invalid"));
    done(std::move(*result));
  });
}

void QelReceiverAdmin::cancelListening() {
  if (!listening_ || listening_->isCancelling) return;
  // Changes a copy, because setListening() compares with the member: setting the flag in place
  // would make both equal and no signal would go out.
  QelReceiverListening survey = *listening_;
  survey.isCancelling = true;
  const int64_t id = survey.id;
  setListening(std::move(survey));
  std::vector<QelJsonValue::Member> arguments;
  arguments.push_back({"of", QelJsonValue::integer(id)});
  // This reply is ignored. The survey stays listed as cancelling until the reply to "listen"
  // itself ends it.
  request("cancel", std::move(arguments), kRequestWait, [](Reply) {});
}

void QelReceiverAdmin::finishListening(int64_t id) {
  // The id check keeps a late reply to an earlier survey from clearing a newer one.
  if (listening_ && listening_->id == id) setListening(std::nullopt);
}

void QelReceiverAdmin::beginUse() {
  ++users_;
  // A user who arrives during the closing delay takes over the open connection, with no
  // reconnecting.
  if (closing_) {
    delays_.cancel(*closing_);
    closing_.reset();
  }
  if (!isOpen_) {
    isOpen_ = true;
    openConnection();
  }
}

void QelReceiverAdmin::endUse() {
  // An endUse() without a matching beginUse() is ignored, so the count cannot drop below zero.
  if (users_ == 0) return;
  // Going from two users to one ends here; going from one to none schedules the close, unless one
  // is already waiting.
  if (--users_ > 0 || closing_) return;
  closing_ = delays_.schedule(kCloseDelay, [this] {
    // The timer has fired, so its handle is dropped first; otherwise later calls would take it for
    // a close still pending.
    closing_.reset();
    if (users_ > 0 || !isOpen_) return;
    isOpen_ = false;
    closeConnection();
  });
}

// Leaves the user count alone. The next beginUse() finds the connection closed and opens it again.
void QelReceiverAdmin::closeNow() {
  if (closing_) {
    delays_.cancel(*closing_);
    closing_.reset();
  }
  if (!isOpen_) return;
  isOpen_ = false;
  closeConnection();
}

void QelReceiverAdmin::setConnection(Connection connection) {
  if (connection == connection_) return;
  // Here and in the setters below the value is stored before the signal, so a slot that reads it
  // gets the new one.
  connection_ = std::move(connection);
  Q_EMIT connectionChanged();
}

void QelReceiverAdmin::setAccess(Access access) {
  if (access == access_) return;
  access_ = access;
  Q_EMIT accessChanged();
}

void QelReceiverAdmin::setHello(std::optional<QelReceiverAdminHello> hello) {
  if (hello == hello_) return;
  hello_ = std::move(hello);
  // The hello, the state and the survey share this signal, so a slot cannot tell from it which of
  // them changed.
  Q_EMIT receiverChanged();
}

void QelReceiverAdmin::setState(std::optional<QelReceiverAdminState> state) {
  if (state == state_) return;
  state_ = std::move(state);
  Q_EMIT receiverChanged();
}

void QelReceiverAdmin::setListening(std::optional<QelReceiverListening> listening) {
  if (listening == listening_) return;
  listening_ = std::move(listening);
  Q_EMIT receiverChanged();
}

void QelReceiverAdmin::setAccessProblem(std::optional<std::string> problem) {
  if (problem == accessProblem_) return;
  accessProblem_ = std::move(problem);
  Q_EMIT problemChanged();
}

void QelReceiverAdmin::setKeyringProblem(std::optional<std::string> problem) {
  if (problem == keyringProblem_) return;
  keyringProblem_ = std::move(problem);
  Q_EMIT problemChanged();
}

// Clearing counts as a change too: nullopt after a code signals, nullopt after nullopt does not.
void QelReceiverAdmin::setCode(std::optional<std::string> code) {
  if (code == code_) return;
  code_ = std::move(code);
  Q_EMIT codeChanged();
}
