#include "feeds/ogn/ogn_waypoint_reader.h"

#include <utility>

#include "common/uuid.h"
#include "feeds/ogn/decoders/ogn.h"
#include "feeds/ogn/decoders/ogn_privacy.h"

QelOgnWaypointReader::QelOgnWaypointReader(Settings settings,
                                           std::shared_ptr<QelOgnDeviceDatabase> devices,
                                           Handlers handlers, Options options)
    : settings_(std::move(settings)),
      devices_(std::move(devices)),
      handlers_(std::move(handlers)),
      options_(std::move(options)),
      handoff_(options_.handoff ? options_.handoff : std::make_shared<QelMainThreadHandoff>()),
      centre_(options_.centre) {}

QelOgnWaypointReader::~QelOgnWaypointReader() { stop(); }

void QelOgnWaypointReader::report(const Event& event) const {
  if (handlers_.event) handoff_->post([event, handler = handlers_.event] { handler(event); });
}

void QelOgnWaypointReader::start() {
  std::unique_lock lock(mutex_);
  if (session_) return;
  handoff_->start();
  if (settings_.port == kFullFeedPort) {
    report(RefusedFullFeed{});
    return;
  }
  devices_->loadCached();
  report(DeviceDatabase{devices_->isLoaded()});
  // The refresh holds only the database and the event handler: it may outlive nothing else.
  refreshCancelled_ = std::make_shared<std::atomic<bool>>(false);
  refresh_ = std::async(std::launch::async,
                        [devices = devices_, allowsExpensive = options_.allowsExpensive,
                         clock = options_.clock ? options_.clock : QelSystemClock::shared(),
                         handoff = handoff_, handler = handlers_.event, cancelled = refreshCancelled_] {
                          devices->refresh(allowsExpensive, clock->now(), cancelled);
                          if (handler)
                            handoff->post([handler, ready = devices->isLoaded()] {
                              handler(DeviceDatabase{ready});
                            });
                        });

  QelAprsIsWaypointReader::Handlers handlers;
  if (handlers_.event)
    handlers.event = [handler = handlers_.event](const QelAprsIsWaypointReader::Event& event) {
      handler(Event{event});
    };
  handlers.state = handlers_.state;
  handlers.bytes = handlers_.bytes;
  handlers.invalidLine = handlers_.invalidLine;
  handlers.packetHook = [devices = devices_, shows = settings_.showsRegistrations,
                         waypoint = handlers_.waypoint, handoff = handoff_](
                            QelAprsPacket packet, const std::string& line) -> std::optional<QelAprsPacket> {
    if (auto made = waypointFor(packet, line, *devices, shows); made && waypoint)
      handoff->post([waypoint, made = std::move(*made)] { waypoint(made); }, line.size());
    return std::nullopt;
  };

  QelAprsIsWaypointReader::Options clientOptions;
  clientOptions.keepaliveInterval = 60;
  clientOptions.centre = centre_;
  clientOptions.clock = options_.clock;
  clientOptions.handoff = handoff_;
  clientOptions.retryDelayScale = options_.retryDelayScale;
  QelAprsIsWaypointReader::Settings clientSettings;
  clientSettings.callsign = settings_.callsign;
  clientSettings.version = settings_.version;
  clientSettings.radiusKm = settings_.radiusKm;
  session_ = std::make_shared<QelAprsIsWaypointReader>(settings_.host, settings_.port,
                                                       std::move(clientSettings),
                                                       std::move(handlers), std::move(clientOptions));
  auto client = session_;
  lock.unlock();
  client->start();
}

void QelOgnWaypointReader::stop() {
  std::shared_ptr<QelAprsIsWaypointReader> client;
  std::future<void> refresh;
  {
    std::lock_guard lock(mutex_);
    client = std::move(session_);
    refresh = std::move(refresh_);
    if (refreshCancelled_) refreshCancelled_->store(true);
  }
  if (refresh.valid()) refresh.wait();
  if (client) client->stop();
  handoff_->stop();
}

void QelOgnWaypointReader::updateCentre(const std::optional<QelLocation>& location) {
  if (!location) return;
  std::shared_ptr<QelAprsIsWaypointReader> client;
  {
    std::lock_guard lock(mutex_);
    centre_ = location;
    client = session_;
  }
  if (client) client->updateCentre(location);
}

std::shared_ptr<QelAprsIsWaypointReader> QelOgnWaypointReader::session() const {
  std::lock_guard lock(mutex_);
  return session_;
}

std::optional<QelWaypoint> QelOgnWaypointReader::waypointFor(const QelAprsPacket& packet,
                                                             const std::string& line,
                                                             const QelOgnDeviceDatabase& devices,
                                                             bool showsRegistrations) {
  auto report = QelOgn::parse(packet, line, packet.received);
  if (QelOgnPrivacy::decide(report, packet.source, devices, showsRegistrations) !=
      QelOgnPrivacy::Decision::pass)
    return std::nullopt;
  QelWaypoint waypoint;
  waypoint.id = qelNewUuidText();
  // A beacon stamped ahead of its arrival is taken as heard when it arrived.
  waypoint.created = report.time && *report.time < packet.received ? *report.time : packet.received;
  waypoint.sender = packet.source;
  if (!report.isStatus) {
    waypoint.altitude = packet.station.altitude;
    waypoint.speed = packet.station.speed;
    waypoint.heading = packet.station.course;
    waypoint.location = packet.location;
  }
  waypoint.glider = std::move(report.glider);
  return waypoint;
}
