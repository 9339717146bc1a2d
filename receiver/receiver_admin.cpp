#include "receiver/receiver_admin.h"

QelReceiverAdmin::QelReceiverAdmin(QelDelayQueue& delays, QObject* parent) : QObject(parent), delays_(delays) {}

QelReceiverAdmin::~QelReceiverAdmin() {
  if (closing_) delays_.cancel(*closing_);
}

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
    if (const auto value = QelJsonValue::parse(std::get<std::string>(reply)))
      if (const QelJsonValue* code = value->find("code"); code && (code->isString() || code->isNumber()) &&
                                                           !code->text().empty())
        keepCode(std::string(code->text()));
    if (done) done(std::nullopt);
  });
}

void QelReceiverAdmin::beginUse() {
  ++users_;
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
  if (users_ == 0) return;
  if (--users_ > 0 || closing_) return;
  closing_ = delays_.schedule(kCloseDelay, [this] {
    closing_.reset();
    if (users_ > 0 || !isOpen_) return;
    isOpen_ = false;
    closeConnection();
  });
}

void QelReceiverAdmin::setConnection(Connection connection) {
  if (connection == connection_) return;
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
  Q_EMIT receiverChanged();
}

void QelReceiverAdmin::setState(std::optional<QelReceiverAdminState> state) {
  if (state == state_) return;
  state_ = std::move(state);
  Q_EMIT receiverChanged();
}

void QelReceiverAdmin::setListening(bool listening) {
  if (listening == isListening_) return;
  isListening_ = listening;
  Q_EMIT receiverChanged();
}

void QelReceiverAdmin::setCode(std::optional<std::string> code) {
  if (code == code_) return;
  code_ = std::move(code);
  Q_EMIT codeChanged();
}
