/*
 * Runs an APRS-IS client whose packet hook makes glider waypoints, and ties its life to a device
 * database refresh on a second thread. Starting builds the client under mutex_ and leaves a task
 * to load the cache, start the client and refresh. Stopping takes the client, the task and the Run
 * out of the fields, marks the run as ended, waits for the task and then stops the client. The Run
 * carries both signals: its atomic flag cuts a download short, and its mutex-guarded one decides
 * whether the client may still start.
 */
#include "feeds/ogn/ogn_waypoint_reader.h"

#include <utility>

#include "common/fitting_number.h"
#include "common/uuid.h"
#include "feeds/ogn/decoders/ogn.h"
#include "feeds/ogn/decoders/ogn_privacy.h"

// Members initialise in the order the class declares them: options_ must come before handoff_,
// which reads it, and handoff_ before lifecycle_, which is built from it.
QelOgnWaypointReader::QelOgnWaypointReader(Settings settings,
                                           std::shared_ptr<QelOgnDeviceDatabase> devices,
                                           Handlers handlers, Options options)
    : settings_(std::move(settings)),
      devices_(std::move(devices)),
      handlers_(std::move(handlers)),
      options_(std::move(options)),
      handoff_(options_.handoff ? options_.handoff : std::make_shared<QelMainThreadHandoff>()),
      lifecycle_(handoff_),
      centre_(options_.centre) {}

QelOgnWaypointReader::~QelOgnWaypointReader() { stop(); }

// The event and the handler are copied into the posted task, so it needs nothing from this object
// when it runs.
void QelOgnWaypointReader::report(const Event& event) const {
  if (handlers_.event) handoff_->post([event, handler = handlers_.event] { handler(event); });
}

void QelOgnWaypointReader::start() {
  lifecycle_.start([this] { return startClient(); });
}

void QelOgnWaypointReader::stop() {
  lifecycle_.stop([this] { stopClient(); });
}

bool QelOgnWaypointReader::startClient() {
  // Refused at every start: nothing loads and nothing connects.
  if (settings_.port == kFullFeedPort) {
    report(RefusedFullFeed{});
    return false;
  }
  std::lock_guard lock(mutex_);

  QelAprsIsWaypointReader::Handlers handlers;
  if (handlers_.event)
    handlers.event = [handler = handlers_.event](const QelAprsIsWaypointReader::Event& event) {
      handler(Event{event});
    };
  handlers.state = handlers_.state;
  handlers.bytes = handlers_.bytes;
  handlers.invalidLine = handlers_.invalidLine;
  // The hook captures copies and shared pointers rather than this, so the client's thread does not
  // touch the reader's fields.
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

  // Parsing the cached list takes tens of milliseconds: it runs on the refresh's thread, and the
  // client starts once it is in, so that no early report waits for the database in vain. The
  // thread holds only the database, the hand-over, the client and the event handler.
  run_ = std::make_shared<Run>();
  // Each start gets its own flag, so cancelling an earlier run cannot reach this one.
  run_->cancelled = std::make_shared<std::atomic<bool>>(false);
  refresh_ = std::async(std::launch::async,
                        [devices = devices_, allowsExpensive = options_.allowsExpensive,
                         clock = options_.clock ? options_.clock : QelSystemClock::shared(),
                         handoff = handoff_, handler = handlers_.event, client = session_, run = run_] {
                          // isLoaded() is read when the event is posted, so each event tells how
                          // the step just finished left the database, not what holds when the
                          // handler runs.
                          const auto reportDatabase = [&] {
                            if (handler)
                              handoff->post([handler, ready = devices->isLoaded()] {
                                handler(DeviceDatabase{ready});
                              });
                          };
                          devices->loadCached();
                          reportDatabase();
                          {
                            // Checking stopped and starting the client form one step under the
                            // mutex. Otherwise the client could start after stopClient() has
                            // stopped the hand-over for the second time and arm it again, and the
                            // report below could then wait for a thread that is itself waiting for
                            // this task.
                            std::lock_guard started(run->mutex);
                            if (run->stopped) return;
                            client->start();
                          }
                          devices->refresh(allowsExpensive, clock->now(), run->cancelled);
                          reportDatabase();
                        });
  return true;
}

// Relies on a startClient() that returned true, which leaves run_ and refresh_ set. The fields are
// emptied under mutex_ but the waiting is done without it, so session() stays callable meanwhile
// and gives null.
void QelOgnWaypointReader::stopClient() {
  std::shared_ptr<QelAprsIsWaypointReader> client;
  std::future<void> refresh;
  std::shared_ptr<Run> run;
  {
    std::lock_guard lock(mutex_);
    client = std::move(session_);
    refresh = std::move(refresh_);
    run = std::move(run_);
  }
  // The hand-over is stopped by now: the refresh ends by handing its result to the main thread,
  // which may be the one waiting here; stopped, the hand-over drops it instead of waiting.
  run->cancelled->store(true);
  {
    std::lock_guard started(run->mutex);
    run->stopped = true;
  }
  // A client that started just before armed the hand-over again.
  handoff_->stop();
  // The refresh thread is the one that starts the client, so it has to be over before the client
  // is stopped.
  refresh.wait();
  client->stop();
}

// The centre is also kept for later: startClient() gives centre_ to the next client. The running
// client is called after mutex_ is released.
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

// Takes all it needs as arguments, so the hook can run it without the reader.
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
  // A status report keeps its id, time, sender and glider data; these four fields stay at their
  // defaults.
  if (!report.isStatus) {
    waypoint.altitude = qelFitting<QelWaypointInteger>(packet.station.altitude);
    waypoint.speed = qelFittingMagnitude<QelWaypointInteger>(packet.station.speed);
    waypoint.heading = qelFitting<QelWaypointInteger>(packet.station.course);
    waypoint.location = packet.location;
  }
  waypoint.glider = std::move(report.glider);
  return waypoint;
}
