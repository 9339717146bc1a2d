#pragma once
// Turns received Remote ID frames into drone waypoints, keeping a small state per transmitter
// (one address key: the same radio heard over Bluetooth and over Wi-Fi is two transmitters).
//
// - Identity: a transmitter's waypoints are sent under its preferred UAS ID (serial number, else
//   CAA registration, else UTM-assigned ID, else session ID, else the smallest other ID type), so
//   a session ID gives way to a serial number heard later and never the other way round. Until a
//   Basic ID names it, its messages are held back; `identityWait` after its first frame it is
//   sent under its address key instead and the held messages go out.
// - Held messages are bounded: at most `queueLimit` Location/Vector messages and 3 × `queueLimit`
//   in all per transmitter; the oldest go first.
// - A repeat of an accepted transmission (same counter, same bytes, per message kind) within
//   `dedupeWindow` is dropped; it still keeps its transmitter alive.
// - A transmitter silent for `forgetAfter` is forgotten at the next tick.
//
// A plain value with no clock or thread of its own: time comes from the frames' reception times
// and the `now` given to tick(). One owner calls ingest() and tick(), never both at once.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/date.h"
#include "feeds/bluetooth/decoders/remote_id_frame.h"
#include "feeds/bluetooth/decoders/remote_id_message.h"
#include "model/waypoint.h"

class QelRemoteIdAssembler {
 public:
  struct Settings {
    double identityWait = 5.0;           // seconds
    int64_t queueLimit = 10;             // Location/Vector messages held per transmitter
    double dedupeWindow = 2.0;           // seconds
    double forgetAfter = 60.0;           // seconds
    double positionTimeTolerance = 30.0; // seconds
  };

  struct Result {
    std::vector<QelWaypoint> waypoints;
    bool duplicate = false;
    bool undecodable = false;
  };

  // A UAS ID type and its text.
  using Identity = std::pair<int64_t, std::string>;
  using Ids = std::map<int64_t, std::string>;

  QelRemoteIdAssembler();
  explicit QelRemoteIdAssembler(Settings settings) : settings_(settings) {}

  // The waypoints of one frame (possibly none): released held messages first, in arrival order,
  // then the frame's own. A payload without a message is `undecodable` and changes nothing.
  Result ingest(const QelRemoteIdFrame& frame);
  // Gives the transmitters that waited long enough their address keys (their held messages come
  // out, sorted by time) and forgets the silent ones.
  std::vector<QelWaypoint> tick(QelDate now);
  // Forgets every transmitter.
  void clear() { transmitters_.clear(); }

  const Settings& settings() const { return settings_; }
  size_t transmitterCount() const { return transmitters_.size(); }

  // The identity a transmitter with these IDs is sent under; nothing without IDs.
  static std::optional<Identity> preferredId(const Ids& ids);

 private:
  struct DedupeKey {
    int64_t type = 0;  // 15 for a message pack
    std::optional<int64_t> subtype;
    friend bool operator==(const DedupeKey&, const DedupeKey&) = default;
  };
  struct Seen {
    DedupeKey kind;
    std::optional<uint8_t> counter;
    std::vector<uint8_t> bytes;  // the message's 25 bytes, or a whole message pack
    QelDate time;
  };
  struct Waiting {
    QelRemoteIdMessage message;
    std::shared_ptr<const QelRemoteIdFrame> frame;  // whole: the waypoint takes its radio facts
  };
  struct Transmitter {
    std::string addressKey;
    QelDate firstHeard;
    QelDate lastHeard;
    Ids ids;
    std::optional<std::string> key;
    bool keyIsAddress = false;
    std::vector<Waiting> waiting;  // oldest first; only while there is no key
    std::vector<Seen> seen;        // one entry per message kind, a few dozen at most
  };

  // Gives a transmitter without a key its address key once `identityWait` has passed at `now`.
  void keyByAddressIfDue(Transmitter& transmitter, QelDate now, std::vector<QelWaypoint>& out) const;
  void releaseWaiting(Transmitter& transmitter, std::vector<QelWaypoint>& out) const;
  void trimWaiting(Transmitter& transmitter) const;
  // Takes the message's drone record.
  QelWaypoint waypoint(QelRemoteIdMessage& message, const QelRemoteIdFrame& frame,
                       const Transmitter& transmitter) const;

  Settings settings_;
  std::unordered_map<std::string, Transmitter> transmitters_;
  // Storage reused from frame to frame.
  std::string addressKey_;
  std::vector<QelRemoteIdMessage> messages_;
};
