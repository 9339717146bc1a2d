#pragma once
// The reader of an OGN source: an APRS-IS client to an OGN server (range filter around a centre,
// logged in under the installation's OGN name) whose packet hook turns every packet into a glider
// waypoint. Each packet is parsed as an OGN beacon and judged by the owners' privacy wishes against
// the shared device database; only a report that may be shown becomes a waypoint, and no packet
// goes on to the client's own packet handler.
//
// start() makes the client and leaves the rest to a thread of its own: it loads the database's
// cache, reports whether it is loaded, starts the client, refreshes the database once and reports
// again. The unfiltered full-feed port is refused: nothing is loaded and nothing connects. stop()
// stops the hand-over, ends the refresh (a download is aborted), then stops the client; the
// centre stays.
//
// Threads: start(), stop() and updateCentre() from one thread at a time, never the refresh's. The
// hook runs on the client's line thread and hands each waypoint over through the client's
// QelMainThreadHandoff, in line order with the client's other reports; database events come from
// the refresh thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "common/clock.h"
#include "common/location.h"
#include "feeds/aprs/aprs_is_waypoint_reader.h"
#include "feeds/ogn/decoders/ogn_device_database.h"
#include "model/waypoint.h"
#include "sources/data_reader.h"
#include "sources/reader_lifecycle.h"

class QelOgnWaypointReader final : public QelWaypointReader {
 public:
  static constexpr uint16_t kFullFeedPort = 10152;

  struct Settings {
    std::string host;
    uint16_t port = 14580;
    double radiusKm = 100;
    std::string version;
    std::string callsign;
    bool showsRegistrations = true;
    friend bool operator==(const Settings&, const Settings&) = default;
  };

  struct DeviceDatabase {
    bool ready = false;
    friend bool operator==(const DeviceDatabase&, const DeviceDatabase&) = default;
  };
  struct RefusedFullFeed {
    friend bool operator==(const RefusedFullFeed&, const RefusedFullFeed&) = default;
  };
  using Event = std::variant<QelAprsIsWaypointReader::Event, DeviceDatabase, RefusedFullFeed>;

  struct Handlers {
    std::function<void(const QelWaypoint&)> waypoint;
    std::function<void(const Event&)> event;
    QelTcpReader::StateHandler state;
    QelCountingReader::CountHandler bytes;
    std::function<void(const std::string&)> invalidLine;
  };

  struct Options {
    std::optional<QelLocation> centre;
    bool allowsExpensive = false;  // the database refresh may use a metered network
    std::shared_ptr<QelClock> clock;                // null: the system clock
    std::shared_ptr<QelMainThreadHandoff> handoff;  // null: a new one to the Qt main thread
    double retryDelayScale = 1;
  };

  QelOgnWaypointReader(Settings settings, std::shared_ptr<QelOgnDeviceDatabase> devices,
                       Handlers handlers, Options options);
  ~QelOgnWaypointReader() override;

  void start() override;
  void stop() override;
  // A new centre (absent: ignored), passed to a running client.
  void updateCentre(const std::optional<QelLocation>& location);

  // The client while started (tests and diagnostics).
  std::shared_ptr<QelAprsIsWaypointReader> session() const;

  // The waypoint one packet gives, or none when the owner's wishes or the database hold it back.
  static std::optional<QelWaypoint> waypointFor(const QelAprsPacket& packet, const std::string& line,
                                                const QelOgnDeviceDatabase& devices,
                                                bool showsRegistrations);

 private:
  void report(const Event& event) const;
  // The steps between the hand-over's start and stop (see QelReaderLifecycle); false: refused.
  bool startClient();
  void stopClient();

  const Settings settings_;
  const std::shared_ptr<QelOgnDeviceDatabase> devices_;
  const Handlers handlers_;
  const Options options_;
  const std::shared_ptr<QelMainThreadHandoff> handoff_;
  QelReaderLifecycle lifecycle_;

  // One start's refresh thread as stop() ends it.
  struct Run {
    // Set by stop(): the refresh's download is aborted rather than waited out.
    std::shared_ptr<std::atomic<bool>> cancelled;
    // Set by stop() under the mutex: the client is started under it only while unset.
    std::mutex mutex;
    bool stopped = false;
  };

  mutable std::mutex mutex_;  // guards the fields below
  std::optional<QelLocation> centre_;
  std::shared_ptr<QelAprsIsWaypointReader> session_;
  std::future<void> refresh_;
  std::shared_ptr<Run> run_;
};
