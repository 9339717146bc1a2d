/*
 * Keeps a record for each stream token and carries many streams over the one link. An opening
 * stores its record, waits for a ready link, registers a wait with a timeout and lets
 * connectStream send CONNECT. The bridge's answer, a failed write or the timeout settles that wait
 * and gives the next stream its turn. Incoming data names only a stream id, which streamIdToToken_
 * leads back to the record and its owner. When the link is reset the ids go but the records stay,
 * so the streams can be connected again on the next link.
 */
#include "feeds/bluetooth/bridge_stream_table.h"

#include <algorithm>
#include <utility>

#include "feeds/bluetooth/bluetooth_connection_manager.h"
#include "feeds/bluetooth/bridge_log.h"

using bluetooth_connection_manager_detail::bridgeLog;

// An unknown token and a stream that has no id at the moment both give nullopt.
std::optional<uint8_t> QelBridgeStreamTable::streamId(const QelUuid& token) const {
  const auto found = streams_.find(token);
  return found == streams_.end() ? std::nullopt : found->second.streamId;
}

QelBridgeStreamTable::~QelBridgeStreamTable() {
  // Only the timers are stopped here; the waiting callers are told by failWaits, which tearDown
  // calls.
  for (auto& [token, wait] : pendingStreamIdContinuations_) manager_.timers_->cancel(wait.timeout);
}

void QelBridgeStreamTable::tellState(const QelBridgeLinkState& state) {
  for (const auto& [token, record] : streams_)
    if (const auto owner = record.owner.lock()) owner->bridgeStateChanged(state);
}

// Ids hold for one connection only, and half a message from the old link must not be joined to
// bytes of the next. Connect waits are left alone: with connectInFlight cleared, a new link can
// send CONNECT again and still answer them before their timeout.
void QelBridgeStreamTable::linkReset() {
  streamIdToToken_.clear();
  reassembler_.reset();
  // The owners are collected first, because linkLost may open or close streams and so change the
  // table while it is walked.
  std::vector<std::shared_ptr<QelBridgeStream>> owners;
  for (auto& [token, record] : streams_) {
    record.streamId.reset();
    record.connectInFlight = false;
    if (auto owner = record.owner.lock()) owners.push_back(std::move(owner));
  }
  for (const auto& owner : owners) owner->linkLost();
}

void QelBridgeStreamTable::failWaits(const QelBridgeError& error) {
  // Taken out as a whole, so that a callback which starts a new wait doesn't change the map being
  // walked.
  auto waits = std::exchange(pendingStreamIdContinuations_, {});
  for (auto& [token, wait] : waits) {
    manager_.timers_->cancel(wait.timeout);
    if (wait.done) wait.done(std::nullopt, error);
  }
}

void QelBridgeStreamTable::openStream(const QelUuid& token, std::weak_ptr<QelBridgeStream> owner,
                                               std::optional<QelUuid> peripheral, std::string deviceName,
                                               std::string host, uint16_t port, QelBridgeStreamDone done) {
  qCDebug(bridgeLog, "openStream token = %s, host = %s, port = %u", token.text().c_str(), host.c_str(),
          unsigned(port));
  if (manager_.link_.isTerminating()) return done(std::nullopt, QelBridgeError::of(QelBridgeError::Kind::notConnected));
  // The CONNECT fields are separated by colons: an IPv6 literal would make them ambiguous.
  if (!QelBridgeProtocol::connectCommand(token, host, port))
    return done(std::nullopt, QelBridgeError::of(QelBridgeError::Kind::invalidHost, host));
  // An owner that died without closing its stream leaves its record behind; it is dropped here so
  // that the token can be used again.
  if (const auto found = streams_.find(token); found != streams_.end() && found->second.owner.expired())
    streams_.erase(found);
  if (streams_.count(token)) return done(std::nullopt, QelBridgeError::of(QelBridgeError::Kind::duplicateStream));
  // The record must be in the table before ensureBleReady, since advanceLink does nothing while
  // the table is empty.
  streams_[token] = StreamRecord{token, std::move(owner), std::move(host), port, std::nullopt, false};
  // The choice of box belongs to the whole link, so the latest opening decides the next
  // connection; one already chosen is not changed by it.
  manager_.link_.setDesired(peripheral, std::move(deviceName));
  manager_.link_.ensureBleReady([this, token, done = std::move(done)](
                                    const std::optional<QelBridgeError>& error) mutable {
    // The record stays after a failure, so a later ready link can still connect the stream until
    // it is closed.
    if (error) return done(std::nullopt, error);
    const auto found = streams_.find(token);
    if (found != streams_.end() && found->second.streamId) return done(found->second.streamId, std::nullopt);
    connectTcpStreamForToken(token, std::move(done));
  });
}

void QelBridgeStreamTable::connectTcpStreamForToken(const QelUuid& token, QelBridgeStreamDone done) {
  // The stream may have been closed while its opener waited for the link.
  if (!streams_.count(token)) return done(std::nullopt, QelBridgeError::of(QelBridgeError::Kind::unknownStream));
  if (pendingStreamIdContinuations_.count(token)) {
    qCDebug(bridgeLog, "Already connecting stream with token = %s", token.text().c_str());
    return done(std::nullopt, QelBridgeError::of(QelBridgeError::Kind::alreadyConnecting));
  }
  // The serial tells waits for the same token apart. If wait 4 was settled and the token now waits
  // as 5, a callback that still carries 4 leaves the new wait alone.
  const uint64_t serial = nextWaitSerial_++;
  ConnectWait wait;
  wait.serial = serial;
  // After a failure the timeout, connectFailed and error call connectStream themselves. The
  // caller's done must be callable, as it is not checked here.
  wait.done = [this, done = std::move(done)](std::optional<uint8_t> id, const std::optional<QelBridgeError>& error) {
    if (id) connectStream();  // the next waiting stream gets its CONNECT
    done(id, error);
  };
  wait.timeout = manager_.timers_->schedule(kConnectTimeout, [this, token, serial, alive = manager_.alive()] {
    if (const auto living = alive.lock(); !living || !*living) return;
    const auto found = pendingStreamIdContinuations_.find(token);
    if (found == pendingStreamIdContinuations_.end() || found->second.serial != serial) return;
    ConnectWait timedOut = std::move(found->second);
    // Removed before done runs, so a caller that tries again from its callback is not told that it
    // is already connecting.
    pendingStreamIdContinuations_.erase(found);
    // This also makes the stream eligible for another CONNECT, and a late answer still reaches its
    // owner through streamConnected.
    if (const auto record = streams_.find(token); record != streams_.end()) record->second.connectInFlight = false;
    timedOut.done(std::nullopt, QelBridgeError::of(QelBridgeError::Kind::connectTimeout));
    connectStream();
  });
  pendingStreamIdContinuations_[token] = std::move(wait);
  connectStream();
}

std::optional<QelBridgeStreamTable::ConnectWait> QelBridgeStreamTable::takeWait(
    const QelUuid& token) {
  const auto found = pendingStreamIdContinuations_.find(token);
  if (found == pendingStreamIdContinuations_.end()) return std::nullopt;
  ConnectWait wait = std::move(found->second);
  pendingStreamIdContinuations_.erase(found);
  // Whoever takes the wait settles it, so its timeout must not run any more.
  manager_.timers_->cancel(wait.timeout);
  return wait;
}

// Starts at most one CONNECT per call, so it is called again after each outcome. Refused streams
// are passed over until reconnectStream clears the mark.
void QelBridgeStreamTable::connectStream() {
  if (!manager_.link_.isReady() || !manager_.gatt_.hasCmd()) return;
  const auto waiting = std::find_if(streams_.begin(), streams_.end(), [](const auto& entry) {
    return !entry.second.streamId && !entry.second.connectInFlight && !entry.second.refused;
  });
  if (waiting == streams_.end()) return;
  StreamRecord& record = waiting->second;
  const auto command = QelBridgeProtocol::connectCommand(record.token, record.host, record.port);
  if (!command) return;  // refused when the stream was opened
  // Set before the command is posted: with A and B waiting, a first call takes A and a second one
  // B, instead of sending A's command twice.
  record.connectInFlight = true;
  // Token and command are copied, because the record may be gone by the time the posted call runs.
  manager_.post([token = record.token, command = *command](QelBluetoothConnectionManager& manager) {
    qCDebug(bridgeLog, "Sending command = CONNECT for token %s", token.text().c_str());
    // Only a failed write is handled here; success means just that the command went out, and the
    // stream is open once connected gets its id.
    manager.write({command}, manager.gatt_.cmdUuid(), [&manager, token](const std::optional<QelBridgeError>& error) {
      if (error) manager.streams_.connectFailed(token, *error);
    });
  });
}

void QelBridgeStreamTable::connectFailed(const QelUuid& token, const QelBridgeError& error) {
  if (const auto record = streams_.find(token); record != streams_.end()) record->second.connectInFlight = false;
  qCDebug(bridgeLog, "token = %s, error = %s", token.text().c_str(), error.localizedDescription().c_str());
  if (auto wait = takeWait(token); wait && wait->done) wait->done(std::nullopt, error);
  connectStream();
}

void QelBridgeStreamTable::sendToStream(const QelUuid& token, std::string_view payload, QelBridgeDone done) {
  if (!done) done = [](const std::optional<QelBridgeError>&) {};
  // Nothing to send counts as success, even for an unknown token.
  if (payload.empty()) return done(std::nullopt);
  const auto found = streams_.find(token);
  if (found == streams_.end() || !found->second.streamId)
    return done(QelBridgeError::of(QelBridgeError::Kind::unknownStream));
  QelBridgeGatt& gatt = manager_.gatt_;
  if (!manager_.link_.isReady() || !gatt.hasCmd() || !gatt.peripheral())
    return done(QelBridgeError::of(QelBridgeError::Kind::notReady));
  auto frames = QelBridgeProtocol::makeSendFrames(payload, *found->second.streamId, gatt.radio().maximumWriteLength());
  qCDebug(bridgeLog, "Sending %zu bytes to stream %u in %zu write(s)", payload.size(),
          unsigned(*found->second.streamId), frames.size());
  manager_.write(std::move(frames), gatt.cmdUuid(), std::move(done));
}

void QelBridgeStreamTable::closeStream(const QelUuid& token) {
  qCDebug(bridgeLog, "Closing stream with token = %s", token.text().c_str());
  const auto found = streams_.find(token);
  if (found == streams_.end()) return;
  // Copied before the erase, which ends the life of the record.
  const auto id = found->second.streamId;
  streams_.erase(found);
  if (id) disconnectStream(*id);
  // The link is dropped when its last stream closes.
  if (streams_.empty()) manager_.link_.disconnectLink();
}

void QelBridgeStreamTable::disconnectStream(uint8_t streamId) {
  qCDebug(bridgeLog, "Closing stream with id = %u", unsigned(streamId));
  manager_.writeCommand(QelBridgeProtocol::disconnectCommand(streamId), {});
  streamIdToToken_.erase(streamId);
}

// Gives a known stream a new connection, on the old port unless another is given. It also lifts a
// refusal, which otherwise keeps connectStream from trying the stream again.
void QelBridgeStreamTable::reconnectStream(const QelUuid& token, std::optional<uint16_t> port,
                                                    QelBridgeStreamDone done) {
  const auto found = streams_.find(token);
  if (found == streams_.end()) return done(std::nullopt, QelBridgeError::of(QelBridgeError::Kind::unknownStream));
  StreamRecord copy = found->second;
  if (port) copy.port = *port;
  copy.refused = false;
  if (copy.streamId) {
    manager_.writeCommand(QelBridgeProtocol::disconnectCommand(*copy.streamId), {});
    // Data still arriving under the old id then finds no token and isn't passed to the owner.
    streamIdToToken_.erase(*copy.streamId);
  }
  copy.streamId.reset();
  // Stored before ensureBleReady, whose callback runs at once when the link is ready and reads
  // this record.
  found->second = std::move(copy);
  manager_.link_.ensureBleReady([this, token, done = std::move(done)](
                                    const std::optional<QelBridgeError>& error) mutable {
    if (error) return done(std::nullopt, error);
    connectTcpStreamForToken(token, std::move(done));
  });
}

// Notifications --------------------------------------------------------------------------------

bool QelBridgeStreamTable::acceptsData(uint8_t streamId) {
  const auto token = streamIdToToken_.find(streamId);
  if (token == streamIdToToken_.end()) {
    qCDebug(bridgeLog, "Could not find a token for streamId = %u", unsigned(streamId));
    // The bridge is told to close a stream nobody reads.
    manager_.post([streamId](QelBluetoothConnectionManager& manager) { manager.streams_.disconnectStream(streamId); });
    return false;
  }
  return streams_.count(token->second) > 0;
}

void QelBridgeStreamTable::data(uint8_t streamId, std::string_view payload) {
  const auto token = streamIdToToken_.find(streamId);
  if (token == streamIdToToken_.end()) return;
  const auto record = streams_.find(token->second);
  if (record == streams_.end()) return;
  // The lock keeps the owner alive during the call. The payload is only a view, so an owner that
  // needs the bytes later must copy them.
  if (const auto owner = record->second.owner.lock()) owner->receive(payload);
}

void QelBridgeStreamTable::connected(const QelUuid& token, uint8_t streamId) {
  const auto record = streams_.find(token);
  // The stream was closed before its answer came. Its id isn't mapped, so acceptsData has the
  // bridge close it if data arrives.
  if (record == streams_.end()) {
    qCDebug(bridgeLog, "Could not find stream for token = %s, streamId = %u", token.text().c_str(),
            unsigned(streamId));
    return;
  }
  // The record is complete before anyone is told, so the owner can already send from
  // streamConnected. It isn't used after the callbacks, which may close the stream.
  record->second.connectInFlight = false;
  record->second.streamId = streamId;
  streamIdToToken_[streamId] = token;
  if (const auto owner = record->second.owner.lock()) owner->streamConnected(streamId);
  if (auto wait = takeWait(token); wait && wait->done) wait->done(streamId, std::nullopt);
  connectStream();
}

void QelBridgeStreamTable::disconnected(uint8_t streamId) {
  const auto token = streamIdToToken_.find(streamId);
  if (token == streamIdToToken_.end()) return;
  // A copy, since erasing the entry destroys the token it holds.
  const QelUuid owned = token->second;
  streamIdToToken_.erase(token);
  const auto record = streams_.find(owned);
  if (record == streams_.end()) return;
  // Without an id and not refused, the stream is picked up again by a later connectStream; none is
  // called here.
  record->second.streamId.reset();
  if (const auto owner = record->second.owner.lock()) owner->streamDisconnected();
}

void QelBridgeStreamTable::error(const QelUuid& token, std::string_view message) {
  const auto record = streams_.find(token);
  std::shared_ptr<QelBridgeStream> owner;
  if (record != streams_.end()) {
    if (record->second.streamId) streamIdToToken_.erase(*record->second.streamId);
    record->second.streamId.reset();
    record->second.connectInFlight = false;
    // Keeps connectStream from repeating a CONNECT that the bridge has just turned down.
    record->second.refused = true;
    owner = record->second.owner.lock();
  }
  const std::string text(message);
  // One failure per ERROR: an opening under way hears it as its outcome, and only a stream that
  // nobody is opening tells its owner (who would otherwise retry twice for it).
  if (auto wait = takeWait(token); wait && wait->done)
    wait->done(std::nullopt, QelBridgeError::of(QelBridgeError::Kind::remoteError, text));
  else if (owner)
    owner->streamFailed(text);
  connectStream();
}

void QelBridgeStreamTable::overflow() {
  qCDebug(bridgeLog, "A DATA notification announced more than %lld bytes; resetting the link",
          static_cast<long long>(QelBridgeProtocol::kMaxNotification));
  QelBridgeGatt& gatt = manager_.gatt_;
  // The connection is cancelled first, because dropLink forgets the peripheral; it then sets a
  // retry if streams remain.
  if (gatt.peripheral()) gatt.radio().cancelConnection();
  manager_.link_.dropLink("The receiver sent an oversized message",
                          QelBridgeError::of(QelBridgeError::Kind::notConnected));
}

void QelBridgeStreamTable::malformed(std::string_view header) {
  // Checked first so that the hex text isn't built when nothing is logged.
  if (!bridgeLog().isDebugEnabled()) return;
  const QByteArray hex = QByteArray(header.data(), qsizetype(header.size())).toHex(' ');
  qCDebug(bridgeLog, "Unreadable notification, header: %s", hex.constData());
}

void QelBridgeStreamTable::unsupported(std::string_view name) {
  if (!bridgeLog().isDebugEnabled()) return;
  // The copy ends in a null byte, which %s needs and a string_view doesn't promise; longer names
  // are cut to 24 bytes.
  const std::string shown(name.substr(0, 24));
  qCDebug(bridgeLog, "Unsupported command = '%s'", shown.c_str());
}
