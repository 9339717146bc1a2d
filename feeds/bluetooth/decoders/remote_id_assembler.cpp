/*
 * Decodes each frame into messages, files them under the transmitter's address key and turns them
 * into waypoints once that transmitter has a key to send under. ingest() drops repeats first, then
 * applies the address fallback if it is due, then goes through the messages, where a new identity
 * can change the key. Messages without a key wait with their frame until releaseWaiting() sends
 * them, called either for a new identity or for the fallback. tick() gives the fallback and the
 * forgetting a chance to happen when no frame arrives, so it has to be called regularly.
 */
#include "feeds/bluetooth/decoders/remote_id_assembler.h"

#include <algorithm>
#include <cmath>

#include "common/fitting_number.h"
#include "common/uuid.h"

namespace remote_id_assembler_detail {

// The identity a Basic ID message names, if any.
std::optional<QelRemoteIdAssembler::Identity> identityOf(const QelRemoteIdMessage& message) {
  if (message.type != QelDrone::kBasicId) return std::nullopt;
  // The first ID present wins, in the same order of types that preferredId() uses. An ID outside
  // the four named kinds counts only together with its type number.
  const QelDrone& drone = message.drone;
  if (drone.serialNumber) return QelRemoteIdAssembler::Identity{1, *drone.serialNumber};
  if (drone.registrationId) return QelRemoteIdAssembler::Identity{2, *drone.registrationId};
  if (drone.utmId) return QelRemoteIdAssembler::Identity{3, *drone.utmId};
  if (drone.sessionId) return QelRemoteIdAssembler::Identity{4, *drone.sessionId};
  if (drone.otherId && drone.otherIdType)
    return QelRemoteIdAssembler::Identity{*drone.otherIdType, *drone.otherId};
  return std::nullopt;
}

// Rounded to the nearest integer, halves away from zero; nothing past the waypoint's stored width.
std::optional<QelWaypointInteger> rounded(double value) {
  return qelRoundedFitting<QelWaypointInteger>(value);
}

}  // namespace remote_id_assembler_detail

QelRemoteIdAssembler::QelRemoteIdAssembler() : settings_(Settings{}) {}

std::optional<QelRemoteIdAssembler::Identity> QelRemoteIdAssembler::preferredId(const Ids& ids) {
  // Types 1 to 4 are tried before the map's own order, so type 1 beats a type 0 that sorts ahead
  // of it. Without any of the four, the first map entry is the smallest type.
  for (const int64_t type : {1, 2, 3, 4})
    if (const auto found = ids.find(type); found != ids.end()) return *found;
  if (ids.empty()) return std::nullopt;
  return *ids.begin();
}

QelRemoteIdAssembler::Result QelRemoteIdAssembler::ingest(const QelRemoteIdFrame& frame) {
  Result result;
  std::vector<QelRemoteIdMessage>& messages = messages_;
  // The message list is a member reused between frames; messages may be moved out of it below, and
  // the next call fills it again.
  QelRemoteIdFrame::messagesOf(frame.payload, messages);
  if (messages.empty()) {
    result.undecodable = true;
    return result;
  }
  frame.addressKey(addressKey_);
  auto found = transmitters_.find(addressKey_);
  if (found == transmitters_.end()) {
    Transmitter fresh;
    fresh.addressKey = addressKey_;
    fresh.firstHeard = frame.received;
    fresh.lastHeard = frame.received;
    found = transmitters_.emplace(addressKey_, std::move(fresh)).first;
  }
  Transmitter& transmitter = found->second;
  // A frame that arrives out of order does not move the last-heard time back. This runs before the
  // repeat test, so repeats count as signs of life too.
  if (frame.received >= transmitter.lastHeard) transmitter.lastHeard = frame.received;

  // What the repeat test compares: a whole pack, or the first message of its kind.
  const bool pack = QelRemoteIdFrame::isMessagePack(frame.payload);
  const DedupeKey kind = pack ? DedupeKey{QelRemoteIdMessage::kMessagePack, std::nullopt}
                              : DedupeKey{messages.front().type, messages.front().subtype};
  const std::span<const uint8_t> compared =
      pack ? std::span<const uint8_t>(frame.payload) : std::span<const uint8_t>(messages.front().bytes);
  auto seen = std::find_if(transmitter.seen.begin(), transmitter.seen.end(),
                           [&](const Seen& entry) { return entry.kind == kind; });
  if (seen != transmitter.seen.end()) {
    // The time is that of the last accepted transmission, and a dropped repeat does not renew it.
    // With a window of 2 s and the same bytes at 0, 1 and 2 s, the second is dropped and the third
    // accepted. A frame dated before the stored one is not treated as a repeat.
    const double since = frame.received - seen->time;
    if (seen->counter == frame.counter && since >= 0 && since < settings_.dedupeWindow &&
        std::equal(seen->bytes.begin(), seen->bytes.end(), compared.begin(), compared.end())) {
      result.duplicate = true;
      return result;
    }
  } else {
    seen = transmitter.seen.insert(transmitter.seen.end(), Seen{kind, {}, {}, {}});
  }
  seen->counter = frame.counter;
  // The bytes are copied because the compared span points into the frame or the message list,
  // neither of which outlives this use.
  seen->bytes.assign(compared.begin(), compared.end());
  seen->time = frame.received;

  // Done before the frame's own messages, so that held ones come out ahead of them. If the wait
  // has run out, they go out under the address key even when this very frame brings the first
  // Basic ID.
  keyByAddressIfDue(transmitter, frame.received, result.waypoints);

  std::shared_ptr<const QelRemoteIdFrame> held;  // one copy of the frame for all it holds back
  for (auto& message : messages) {
    if (const auto identity = remote_id_assembler_detail::identityOf(message)) {
      // A new text for a known type replaces the old one, so a changed serial number also changes
      // the key below.
      transmitter.ids.insert_or_assign(identity->first, identity->second);
      const auto preferred = preferredId(transmitter.ids);
      // True for the first identity, for a better type than before and for a changed text. A
      // session ID heard after a serial number is stored but leaves the key alone.
      if (!transmitter.key || preferred->second != *transmitter.key) {
        transmitter.key = preferred->second;
        transmitter.keyIsAddress = false;
        releaseWaiting(transmitter, result.waypoints);
      }
      result.waypoints.push_back(waypoint(message, frame, transmitter));
    } else if (!transmitter.key) {
      // The frame belongs to the caller, so held messages need a copy; all messages of one frame
      // share it.
      if (!held) held = std::make_shared<const QelRemoteIdFrame>(frame);
      transmitter.waiting.push_back(Waiting{std::move(message), held});
      trimWaiting(transmitter);
    } else {
      result.waypoints.push_back(waypoint(message, frame, transmitter));
    }
  }
  return result;
}

std::vector<QelWaypoint> QelRemoteIdAssembler::tick(QelDate now) {
  // Sorted keys make the result independent of the hash map's order, and walking a copy of them
  // allows erasing from the map inside the loop.
  std::vector<std::string> keys;
  keys.reserve(transmitters_.size());
  for (const auto& [key, transmitter] : transmitters_) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  std::vector<QelWaypoint> out;
  for (const auto& key : keys) {
    const auto found = transmitters_.find(key);
    Transmitter& transmitter = found->second;
    // The fallback comes before the forgetting, so a transmitter about to be erased can still send
    // what it held.
    keyByAddressIfDue(transmitter, now, out);
    if (now - transmitter.lastHeard >= settings_.forgetAfter) transmitters_.erase(found);
  }
  // Stable, so waypoints of equal time keep the order of their address keys and, within one
  // transmitter, of arrival.
  std::stable_sort(out.begin(), out.end(),
                   [](const QelWaypoint& a, const QelWaypoint& b) { return a.created < b.created; });
  return out;
}

void QelRemoteIdAssembler::keyByAddressIfDue(Transmitter& transmitter, QelDate now,
                                             std::vector<QelWaypoint>& out) const {
  // Measured from the first frame, not the latest, so a transmitter that keeps sending without a
  // Basic ID cannot put the fallback off.
  if (transmitter.key || now - transmitter.firstHeard < settings_.identityWait) return;
  transmitter.key = transmitter.addressKey;
  transmitter.keyIsAddress = true;
  releaseWaiting(transmitter, out);
}

void QelRemoteIdAssembler::releaseWaiting(Transmitter& transmitter,
                                          std::vector<QelWaypoint>& out) const {
  // The key must be set before this call, as each waypoint takes its sender from it.
  std::vector<Waiting> waiting = std::move(transmitter.waiting);
  transmitter.waiting.clear();
  for (auto& entry : waiting)
    out.push_back(waypoint(entry.message, *entry.frame, transmitter));
}

void QelRemoteIdAssembler::trimWaiting(Transmitter& transmitter) const {
  const auto limit = size_t(std::max<int64_t>(0, settings_.queueLimit));
  auto& waiting = transmitter.waiting;
  auto locations = size_t(std::count_if(waiting.begin(), waiting.end(), [](const Waiting& entry) {
    return entry.message.type == QelDrone::kLocation;
  }));
  size_t dropped = 0;
  // With a limit of 10, an eleventh Location drops the oldest entries up to and including the
  // first Location, whatever kinds stand before it; a 31st message of any kind drops one. The loop
  // cannot run past the end, since with everything dropped both counts are 0. Entries are only
  // counted here and erased together afterwards.
  while (locations > limit || waiting.size() - dropped > 3 * limit) {
    if (waiting[dropped].message.type == QelDrone::kLocation) --locations;
    ++dropped;
  }
  waiting.erase(waiting.begin(), waiting.begin() + std::ptrdiff_t(dropped));
}

QelWaypoint QelRemoteIdAssembler::waypoint(QelRemoteIdMessage& message,
                                           const QelRemoteIdFrame& frame,
                                           const Transmitter& transmitter) const {
  using remote_id_assembler_detail::rounded;
  QelDrone& drone = message.drone;
  // Gives the message the best ID known for its transmitter, since a message such as a Location
  // does not name one itself. A transmitter sent under its address key gets no ID here.
  if (!transmitter.keyIsAddress)
    if (auto preferred = preferredId(transmitter.ids)) {
      drone.idType = preferred->first;
      drone.uasId = std::move(preferred->second);
    }
  drone.transports = std::set<QelDrone::Transport>{frame.transport};
  drone.lastTransport = frame.transport;
  drone.addresses = std::set<std::string>{frame.addressIsRandom.value_or(false)
                                              ? frame.address + " (random)"
                                              : frame.address};
  drone.rssi = frame.rssi;
  drone.channel = frame.channel;
  drone.ssid = frame.ssid;
  if (frame.counter) drone.messageCounter = int64_t(*frame.counter);
  drone.receiverTime = frame.receiverTime;
  drone.received = frame.received;
  if (frame.heardBy) {
    drone.heardBy = std::set<std::string>{*frame.heardBy};
    drone.lastHeardBy = frame.heardBy;
  }
  if (drone.positionSecondsAfterHour)
    drone.positionTime = QelDrone::resolvePositionTime(*drone.positionSecondsAfterHour, frame.received);

  QelWaypoint waypoint;
  waypoint.id = qelNewUuidText();
  // The position's own time is used only when it lies within the tolerance, in either direction,
  // of the reception time: with 30 s, one 30 s old is taken and one 31 s old gives way to the
  // reception time.
  waypoint.created = drone.positionTime &&
                             std::fabs(*drone.positionTime - frame.received) <=
                                 settings_.positionTimeTolerance
                         ? *drone.positionTime
                         : frame.received;
  waypoint.sender = transmitter.key.value_or(transmitter.addressKey);
  if (message.type == QelDrone::kLocation) {
    // An altitudeGeo of 100 becomes 328.084 and is stored as 328; a result that does not fit the
    // stored width leaves the altitude unset.
    if (drone.altitudeGeo) waypoint.altitude = rounded(*drone.altitudeGeo * 3.28084);
    if (drone.speedHorizontal)
      waypoint.speed = qelRoundedFittingMagnitude<QelWaypointInteger>(*drone.speedHorizontal * 1.943844);
    // The remainder is taken after rounding, so 359.6 becomes 360 and then 0.
    if (drone.direction)
      if (const auto direction = rounded(*drone.direction)) waypoint.heading = *direction % 360;
  }
  waypoint.location = message.location;
  // Moved last, because the lines above still read the drone record; the message is left without
  // it.
  waypoint.drone = std::move(drone);
  return waypoint;
}
