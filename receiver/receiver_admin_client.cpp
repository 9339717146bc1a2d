/*
 * Runs the administration dialogue with one box: openConnection() builds a reader, whose bytes are
 * cut into lines and decoded on the reader's side, then posted to the main thread as replies,
 * greetings, states or survey counts. A greeting makes the connection ready and queues
 * negotiateAccess(), which presents the kept code or claims the box and ends in grant() or
 * accessFailed(). request() parks each completion in pending_ until a reply, a failed write, a
 * timeout or a lost link takes it out. Work that finishes late is checked against counters for the
 * reader, the connection and the greeting, so an answer that belongs to an earlier one changes
 * nothing.
 */
#include "receiver/receiver_admin_client.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QMetaObject>

#include <algorithm>
#include <mutex>

#include "common/text.h"
#include "model/source_config.h"

namespace {

// The threshold is warning, so the debug line about failed writes in request() stays silent unless
// this category is enabled.
Q_LOGGING_CATEGORY(adminLog, "Tolvane.receiver.admin", QtWarningMsg)

const QelReceiverAdminError kDisconnected = QelReceiverAdminError::disconnected();

}  // namespace

// Stores its parts only; no reader exists until openConnection() runs.
QelReceiverAdminClient::QelReceiverAdminClient(std::string key, std::string deviceName,
                                               std::shared_ptr<QelReceiverAdminKeyStore> keys,
                                               ReaderFactory makeReader, QelDelayQueue& delays, QObject* parent,
                                               std::shared_ptr<QelExecutor> mainThread)
    : QelReceiverAdmin(delays, parent),
      key_(std::move(key)),
      deviceName_(std::move(deviceName)),
      keys_(std::move(keys)),
      makeReader_(std::move(makeReader)),
      mainThread_(std::move(mainThread)) {}

// Tears down much like closeConnection(), but runs no completion and changes no observed field,
// since nothing should react to a half-destroyed client.
QelReceiverAdminClient::~QelReceiverAdminClient() {
  ++readerGeneration_;
  // Nobody is told: the callers of a client that goes away are gone too.
  for (auto& [id, waiting] : pending_)
    if (waiting.timer) delays().cancel(*waiting.timer);
  // Destroys the waiting completions uncalled. Some of them, such as those of negotiateAccess()
  // and claim(), hold a plain pointer to this client and must not run after it.
  pending_.clear();
  // The hand-over first: it wakes a reader blocked on it, which stop() then waits for.
  if (handoff_) handoff_->stop();
  if (auto reader = std::move(reader_)) reader->stop();
}

QelReceiverAdminClient::ReaderFactory QelReceiverAdminClient::tcpReaderFactory(std::string host, int64_t port) {
  // Clamps before narrowing, because a bare cast would wrap: 70000 becomes 65535 here instead of
  // 4464, and -1 becomes 0.
  const auto clamped = static_cast<uint16_t>(std::clamp<int64_t>(port, 0, 65535));
  return [host = std::move(host), clamped](LinkHandler onLink) -> std::unique_ptr<QelDataReader> {
    return std::make_unique<QelTcpReader>(host, clamped, std::nullopt, QelTcpReader::Greeting{},
                                          [onLink](const QelTcpReader::State& state) {
                                            if (auto link = linkOf(state)) onLink(*link);
                                          });
  };
}

namespace receiver_admin_client_detail {

// The client owns its byte source alone; a bridge reader lives in a shared pointer (the link
// refers to it weakly), so the client holds this in front of it.
class QelSharedReader final : public QelDataReader {
 public:
  explicit QelSharedReader(std::shared_ptr<QelDataReader> reader) : reader_(std::move(reader)) {}
  ~QelSharedReader() override = default;
  void setOnData(DataHandler handler) override { reader_->setOnData(std::move(handler)); }
  void setOnStreamEnd(StreamEndHandler handler) override { reader_->setOnStreamEnd(std::move(handler)); }
  void start() override { reader_->start(); }
  void stop() override { reader_->stop(); }
  void send(std::string_view bytes) override { reader_->send(bytes); }
  void sendReporting(std::string_view bytes, SendDone done) override {
    reader_->sendReporting(bytes, std::move(done));
  }

 private:
  std::shared_ptr<QelDataReader> reader_;
};

}  // namespace receiver_admin_client_detail

QelReceiverAdminClient::ReaderFactory QelReceiverAdminClient::bleReaderFactory(QelUuid peripheral,
                                                                             QelBleReader::Environment environment) {
  return [peripheral, environment](LinkHandler onLink) -> std::unique_ptr<QelDataReader> {
    QelBleReader::Settings settings;
    // Drawn inside the factory's lambda, so each reader made gets a token of its own, also when
    // the same client opens again.
    settings.token = QelUuid::random();
    settings.peripheral = peripheral;
    settings.host = "localhost";
    settings.port = uint16_t(QelNetworkConfig::kDefaultAdminPort);
    auto reader = std::make_shared<QelBleReader>(
        std::move(settings),
        [onLink](const QelBleReader::State& state) {
          using Kind = QelBleReader::State::Kind;
          switch (state.kind) {
            // These three say nothing about the box itself, so the connection keeps the case it
            // has.
            case Kind::waitingToRetry:
            case Kind::idle:
            case Kind::scanning: return;
            case Kind::failed:
              // Goes through the TCP mapping so that a failure text containing "refused" is
              // treated alike on both transports.
              if (auto link = linkOf(QelTcpReader::State::failed(state.message))) onLink(*link);
              return;
            case Kind::connecting: onLink(Link{Link::Kind::connecting, {}}); return;
            case Kind::connected: onLink(Link{Link::Kind::connected, {}}); return;
            case Kind::closed: onLink(Link{Link::Kind::closed, {}}); return;
          }
        },
        environment);
    return std::make_unique<receiver_admin_client_detail::QelSharedReader>(std::move(reader));
  };
}

std::optional<QelReceiverAdminClient::Link> QelReceiverAdminClient::linkOf(const QelTcpReader::State& state) {
  using Kind = QelTcpReader::State::Kind;
  switch (state.kind) {
    case Kind::waitingToRetry:
    case Kind::idle: return std::nullopt;
    case Kind::connecting: return Link{Link::Kind::connecting, {}};
    case Kind::connected: return Link{Link::Kind::connected, {}};
    case Kind::closed: return Link{Link::Kind::closed, {}};
    case Kind::failed: {
      // The text is the only sign of a refusal: "Connection refused" gives refused, while "Host
      // unreachable" gives failed. handleLink() needs the difference to tell a box without the
      // service from one that is out of reach.
      const bool refused = qelAsciiLower(state.message).find("refused") != std::string::npos;
      return Link{refused ? Link::Kind::refused : Link::Kind::failed, state.message};
    }
  }
  return std::nullopt;
}

namespace receiver_admin_client_detail {

// The bytes of one reader not yet cut into lines. The reader's data and link callbacks use it on
// the reader's side; a new connection starts it empty.
struct IncomingLines {
  // Guards the buffer between the link callback, which clears it, and the data callback, which
  // appends to it.
  std::mutex mutex;
  // Keeps an unfinished line from one chunk to the next.
  QelReceiverAdminProtocol::LineBuffer buffer;
};

}  // namespace receiver_admin_client_detail

// Builds a reader with its hand-over, wires the callbacks and starts it. Does nothing while a
// reader exists, so a client has at most one.
void QelReceiverAdminClient::openConnection() {
  if (reader_) return;
  setConnection({Connection::Case::connecting, std::nullopt});
  // Counted here and again when the link reports connected, so the number is at least 1 before any
  // greeting and claimedOn_, which starts at 0, cannot match it by chance.
  ++connections_;
  const uint64_t generation = ++readerGeneration_;
  // The reader's callbacks hold the hand-over of their own reader; what they post is dropped once
  // that reader was closed.
  auto handoff = std::make_shared<QelMainThreadHandoff>(QelMainThreadHandoff::kDefaultBound, mainThread_);
  // Wraps work for the main thread. The generation is compared when the work runs, not when it is
  // posted, so work already queued at the time of a close is dropped too. The byte size is what
  // the work weighs in the bounded hand-over; link events pass 0.
  const auto post = [this, generation, handoff](std::function<void()> work, size_t bytes) {
    handoff->post(
        [this, generation, work = std::move(work)] {
          if (generation == readerGeneration_ && reader_) work();
        },
        bytes);
  };
  auto lines = std::make_shared<receiver_admin_client_detail::IncomingLines>();
  handoff_ = handoff;
  reader_ = makeReader_([this, post, lines](Link link) {
    if (link.kind == Link::Kind::connected) {
      std::lock_guard lock(lines->mutex);
      // Half a line left from the broken connection would otherwise be joined to the first line of
      // the new one and spoil both.
      lines->buffer.clear();
    }
    post([this, link] { handleLink(link); }, 0);
  });
  // A factory may give no reader; the connection then goes back to idle, and a later open can try
  // again.
  if (!reader_) {
    handoff_.reset();
    setConnection({Connection::Case::idle, std::nullopt});
    return;
  }
  reader_->setOnData([this, post, lines](std::string_view chunk) {
    std::lock_guard lock(lines->mutex);
    // Decoding and posting happen under the lock, line by line, so the main thread gets the lines
    // of a chunk in the order they arrived. One chunk may hold several lines or none.
    lines->buffer.append(chunk, [&](std::string_view line) {
      if (auto incoming = decodeLine(line))
        post([this, incoming = std::move(*incoming)]() mutable { handleIncoming(std::move(incoming)); },
             line.size());
    });
  });
  // The box ending the connection closes it: what waits gets no reply, and the connection is idle
  // until the reader connects again. A failure that ended it is reported after this and says why.
  reader_->setOnStreamEnd(
      [this, post] { post([this] { handleLink({Link::Kind::closed, {}}); }, 0); });
  // Started last: the data and stream end handlers must be in place before the first byte can
  // arrive.
  reader_->start();
}

// Ends the reader and resets what was tied to the connection. The last reported state is kept,
// unlike the greeting, the access and the survey.
void QelReceiverAdminClient::closeConnection() {
  if (!reader_) return;
  // Moved out before any completion runs: a completion that sends another request then finds no
  // reader and gets notConnected at once.
  auto reader = std::move(reader_);
  auto handoff = std::move(handoff_);
  // From here on, whatever the old reader has posted fails the comparison in openConnection()'s
  // post.
  ++readerGeneration_;
  failAll(kDisconnected);
  setListening(std::nullopt);
  setConnection({Connection::Case::idle, std::nullopt});
  setAccess(Access::unknown);
  setHello(std::nullopt);
  handoff->stop();  // before the reader, which may be waiting on it
  reader->stop();
}

// Registers the completion, writes the line, then starts the timeout. Without a ready connection,
// `done` runs before this call returns and no number is used up.
void QelReceiverAdminClient::request(const std::string& op, std::vector<QelJsonValue::Member> arguments, double wait,
                                     std::function<void(Reply)> done) {
  if (!reader_ || !connection().isReady()) {
    if (done) done(QelReceiverAdminError::notConnected());
    return;
  }
  const int64_t id = nextId_++;
  const std::string line = QelReceiverAdminProtocol::requestLine(id, op, std::move(arguments));
  // Registered before the write, because a write may report its failure at once and complete()
  // must find the entry.
  pending_[id] = Pending{std::move(done), std::nullopt};
  // A bridge answers later, on the main thread: a write that fails there fails the request as
  // one that failed here would, instead of leaving it to time out.
  reader_->sendReporting(line, [self = QPointer(this), id, op](std::optional<std::string> failure) {
    if (!self || !failure) return;
    qCDebug(adminLog) << "sending" << op.c_str() << "failed:" << failure->c_str();
    self->complete(id, kDisconnected);
  });
  // Looked up again because the write may already have completed the request; a timer is set only
  // for one still waiting. When the timer fires, it ends the request through the same complete()
  // as a reply.
  if (const auto waiting = pending_.find(id); waiting != pending_.end())
    waiting->second.timer = delays().schedule(wait, [this, id] { complete(id, QelReceiverAdminError::timedOut()); });
}

// The one way a single request ends. Whichever comes first, reply, failed write or timeout, takes
// the entry; for example, a reply to request 7 that arrives after its timeout finds nothing and is
// ignored.
void QelReceiverAdminClient::complete(int64_t id, Reply reply) {
  const auto waiting = pending_.find(id);
  if (waiting == pending_.end()) return;  // never sent, answered already or timed out
  Pending taken = std::move(waiting->second);
  // Erased before the completion runs, so a completion may send new requests or close the
  // connection without meeting its own entry.
  pending_.erase(waiting);
  if (taken.timer) delays().cancel(*taken.timer);
  if (taken.done) taken.done(std::move(reply));
}

void QelReceiverAdminClient::failAll(const QelReceiverAdminError& error) {
  // Emptying the map first lets completions send requests: these land in the fresh pending_, not
  // in the map being walked. All timers are cancelled before the first completion runs.
  auto taken = std::exchange(pending_, {});
  for (auto& [id, waiting] : taken)
    if (waiting.timer) delays().cancel(*waiting.timer);
  for (auto& [id, waiting] : taken)
    if (waiting.done) waiting.done(error);
}

std::optional<QelReceiverAdminClient::Incoming> QelReceiverAdminClient::decodeLine(std::string_view line) {
  const auto value = QelJsonValue::parse(line);
  if (!value) return std::nullopt;
  const auto envelope = QelReceiverAdminProtocol::Envelope::decode(*value);
  if (!envelope) return std::nullopt;
  // A line without an event name is a reply and needs a number to be matched.
  if (!envelope->event) {
    if (!envelope->id) return std::nullopt;
    // Only an explicit false is a failure; a reply that leaves "ok" out counts as success. A
    // failure without an error code gets "failed".
    if (envelope->ok == false)
      return ReplyLine{*envelope->id,
                       QelReceiverAdminError::server(envelope->error.value_or("failed"), envelope->message)};
    // The whole line is kept, so each caller decodes just the fields it needs, as claim() does for
    // the code.
    return ReplyLine{*envelope->id, QelReceiverAdminReply{std::string(line)}};
  }
  if (*envelope->event == "hello") {
    if (auto hello = QelReceiverAdminHello::decode(*value)) return std::move(*hello);
  } else if (*envelope->event == "state") {
    // A state event carries its state in the same field as a reply does, so the reply decoder
    // serves both.
    if (auto fields = QelReceiverAdminReply::Fields::decode(line); fields && fields->state)
      return std::move(*fields->state);
  } else if (*envelope->event == "listen") {
    if (auto event = QelReceiverListenEvent::decode(*value)) return std::move(*event);
  }
  // Unknown events and known ones that do not decode end here and are dropped before the main
  // thread is involved.
  return std::nullopt;
}

void QelReceiverAdminClient::handleIncoming(Incoming incoming) {
  if (auto* reply = std::get_if<ReplyLine>(&incoming)) complete(reply->id, std::move(reply->reply));
  else if (auto* hello = std::get_if<QelReceiverAdminHello>(&incoming)) handleHello(std::move(*hello));
  else if (auto* state = std::get_if<QelReceiverAdminState>(&incoming)) applyState(std::move(*state));
  else handleListenEvent(std::get<QelReceiverListenEvent>(incoming));
}

// Turns link events into the connection's case. A lost link fails all waiting requests, because
// their replies cannot come over a later connection.
void QelReceiverAdminClient::handleLink(const Link& link) {
  using Case = Connection::Case;
  switch (link.kind) {
    case Link::Kind::failed:
      failAll(kDisconnected);
      setListening(std::nullopt);
      setConnection({Case::retrying, link.text});
      break;
    case Link::Kind::refused:
      failAll(kDisconnected);
      setListening(std::nullopt);
      // Refused before any greeting: the box has no administration service.
      if (helloCount_ == 0) setConnection({Case::unsupported, std::nullopt});
      else setConnection({Case::retrying, link.text});
      break;
    case Link::Kind::connecting:
      // Only idle moves on. While retrying, the case and its reason stay visible through each new
      // attempt instead of flickering.
      if (connection().value == Case::idle) setConnection({Case::connecting, std::nullopt});
      break;
    case Link::Kind::connected:
      ++connections_;
      // An accepted link is not enough to leave unsupported; only a greeting does that, in
      // handleHello().
      if (connection().value != Case::unsupported) setConnection({Case::connecting, std::nullopt});
      break;
    case Link::Kind::closed:
      failAll(kDisconnected);
      setConnection({Case::idle, std::nullopt});
      break;
  }
}

void QelReceiverAdminClient::handleHello(QelReceiverAdminHello hello) {
  setHello(std::move(hello));
  // Must precede the negotiation, whose "auth" and "claim" go through request() and need a ready
  // connection.
  setConnection({Connection::Case::ready, std::nullopt});
  const int64_t generation = ++helloCount_;
  // Queued so that it runs after the current handler and its signals are done. If a second
  // greeting is handled first, the count is 2 and the negotiation queued with 1 stops at its first
  // check.
  QMetaObject::invokeMethod(this, [this, generation] { negotiateAccess(generation); }, Qt::QueuedConnection);
}

void QelReceiverAdminClient::handleListenEvent(const QelReceiverListenEvent& event) {
  // Counts of a survey that ended, or that this client did not start, are ignored.
  if (!listening() || listening()->id != event.id) return;
  QelReceiverListening survey = *listening();
  // The event carries a total, not an increment, so a repeated event changes nothing.
  survey.counts[event.dongle][event.band] = event.count;
  // Capped at 1 and never lowered: after 0.6, a reported 0.4 leaves 0.6, and 1.3 gives 1.
  if (event.progress) survey.progress = std::max(survey.progress, std::min(*event.progress, 1.0));
  setListening(std::move(survey));
}

void QelReceiverAdminClient::applyState(QelReceiverAdminState state) {
  // Copied before setState() replaces it, since the check below needs both the old and the new
  // authorization.
  const std::optional<QelReceiverAdminState> old = this->state();
  const bool lostAuthorization = !state.authorized;
  setState(std::move(state));
  // The box stopped accepting the code granted on this connection: ask again with the kept one.
  if (access() == Access::authorized && grantedOn_ == helloCount_ && old && old->authorized && lostAuthorization) {
    setCode(std::nullopt);
    const int64_t generation = helloCount_;
    QMetaObject::invokeMethod(this, [this, generation] { negotiateAccess(generation); }, Qt::QueuedConnection);
  }
}

// Reading, saving and deleting a code all take the account from here, so they address the same
// entry.
std::string QelReceiverAdminClient::account(const QelReceiverAdminHello& hello) const {
  return QelReceiverAdminKeyStore::account(hello.receiver.id, key_);
}

void QelReceiverAdminClient::negotiateAccess(int64_t generation) {
  // The greeting is tested as well as the count because closeConnection() clears the greeting but
  // leaves helloCount_ alone.
  if (!hello() || generation != helloCount_) return;
  const QelReceiverAdminHello hello = *this->hello();
  keys_->code(account(hello), [self = QPointer(this), generation, hello](std::optional<std::string> kept) {
    // The key store may answer after the client has gone or a newer greeting has come; that
    // greeting runs its own negotiation.
    if (!self || generation != self->helloCount_) return;
    if (!kept) {
      // With no kept code, a managed box can only wait for one to be typed, while an unmanaged box
      // can be claimed.
      if (hello.claimed) self->setAccess(Access::locked);
      else self->claim(hello);
      return;
    }
    self->setAccess(Access::authorizing);
    std::vector<QelJsonValue::Member> arguments;
    arguments.push_back({"code", QelJsonValue::string(*kept)});
    QelReceiverAdminClient* client = self;
    client->request("auth", std::move(arguments), kRequestWait, [client, generation, hello, kept](Reply reply) {
      if (generation != client->helloCount_) return;
      if (!std::holds_alternative<QelReceiverAdminError>(reply)) {
        client->grant(kept, generation);
        client->refreshState(nullptr);
        return;
      }
      const auto& error = std::get<QelReceiverAdminError>(reply);
      if (error.kind() == QelReceiverAdminError::Kind::server && error.code() == "bad-code") {
        // The box rejected the kept code, so it is deleted, or each later greeting would present
        // it again. A box that is still managed has a changed code; one that nobody manages is
        // claimed afresh.
        client->keys_->deleteCode(client->account(hello));
        client->setCode(std::nullopt);
        if (hello.claimed) client->setAccess(Access::codeChanged);
        else client->claim(hello);
        return;
      }
      client->accessFailed(error, generation);
    });
  });
}

void QelReceiverAdminClient::claim(const QelReceiverAdminHello& hello) {
  // A greeting repeated on the same connection claims nothing more: the claim made on it decides,
  // for the newest greeting too.
  if (claimedOn_ == connections_) return;
  // Recorded before sending, so a greeting that arrives while the claim is under way already finds
  // it. Example: opening makes the count 1, the link 2, and the claim is noted on 2; after a
  // reconnection the count is 3 and a claim is possible again.
  claimedOn_ = connections_;
  setAccess(Access::claiming);
  std::vector<QelJsonValue::Member> arguments;
  arguments.push_back({"device", QelJsonValue::string(deviceName_)});
  request("claim", std::move(arguments), kRequestWait, [this, connection = connections_, hello](Reply reply) {
    // Compared by connection, not by greeting: a greeting repeated meanwhile must not discard the
    // only claim made. The newest greeting's number is then read for grant().
    if (connection != connections_) return;
    const int64_t generation = helloCount_;
    if (auto* error = std::get_if<QelReceiverAdminError>(&reply)) return accessFailed(*error, generation);
    std::optional<std::string> code;
    if (auto fields = QelReceiverAdminReply::Fields::decode(std::get<QelReceiverAdminReply>(reply).line)) code = fields->code;
    if (code) saveCode(*code, hello);
    // The claim succeeded even if the reply held no code; access is then authorized with no code
    // held and nothing saved.
    grant(code, generation);
    refreshState(nullptr);
  });
}

void QelReceiverAdminClient::grant(std::optional<std::string> code, int64_t generation) {
  setCode(std::move(code));
  setAccess(Access::authorized);
  // Lets applyState() tell a permission withdrawn on this greeting from one granted on an earlier
  // greeting.
  grantedOn_ = generation;
  setAccessProblem(std::nullopt);
}

void QelReceiverAdminClient::accessFailed(const QelReceiverAdminError& error, int64_t generation) {
  // Transport failures leave access as it is until the next greeting.
  if (generation != helloCount_ || error.kind() != QelReceiverAdminError::Kind::server) return;
  setAccess(Access::locked);
  // An error code of "claimed" locks access without a sentence; other server errors also give the
  // user the reason.
  if (error.code() != "claimed") setAccessProblem(error.localizedDescription());
}

void QelReceiverAdminClient::saveCode(const std::string& code, const QelReceiverAdminHello& hello) {
  keys_->saveCode(code, account(hello), hello.receiver.name, [self = QPointer(this)](bool kept) {
    // The store answers through a callback that may outlive this client.
    if (!self) return;
    if (kept) self->setKeyringProblem(std::nullopt);
    else
      self->setKeyringProblem(
          "No system keyring is available, so this device keeps the admin code only until Tolvane quits. "
          "You'll need to enter it again after that.");
  });
}

void QelReceiverAdminClient::keepCode(const std::string& code) {
  // The account is built from the greeting, so without one the code is neither saved nor set.
  if (!hello()) return;
  saveCode(code, *hello());
  setCode(code);
}

void QelReceiverAdminClient::codeAccepted(const std::string& code) {
  // Unlike keepCode(), access is granted even without a greeting; only the saving is skipped.
  if (hello()) saveCode(code, *hello());
  grant(code, helloCount_);
}
