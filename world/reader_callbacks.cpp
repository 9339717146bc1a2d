/*
 * Builds the functions through which one reader's output reaches the world's handlers. Transport
 * callbacks copy their value and post it through the build's hand-over, whereas decoder callbacks
 * call the handler directly and so must already be running on the main thread. Both kinds look the
 * world up through the shared box at the moment the handler is due, and do nothing when it is
 * gone. stop() closes the hand-over and with it the way into the world for everything that crosses
 * there. The location callback follows the transport pattern with a hand-over of its own.
 */
#include "world/reader_callbacks.h"

#include <utility>

// The configuration is moved once into a shared const object, so each callback and each posted
// value carries a pointer to it instead of a copy, and all of them describe the source
// identically.
QelReaderCallbacks::QelReaderCallbacks(std::shared_ptr<QelWorldBox> world, QelNetworkConfig config,
                                       QelUuid instance, std::shared_ptr<QelExecutor> mainThread,
                                       std::shared_ptr<QelHandoffGate> intake)
    : world_(std::move(world)),
      config_(std::make_shared<const QelNetworkConfig>(std::move(config))),
      instance_(instance),
      handoff_(std::make_shared<QelMainThreadHandoff>(QelMainThreadHandoff::kDefaultBound,
                                                      std::move(mainThread), std::move(intake))) {}

// Releasing the member would not be enough: decoders may hold their own shared_ptr from handoff()
// and keep the hand-over alive. Since an owner may have called stop() already, the hand-over has
// to accept being stopped twice.
QelReaderCallbacks::~QelReaderCallbacks() { stop(); }

void QelReaderCallbacks::stop() { handoff_->stop(); }

// The transport's callbacks hold the hand-over weakly: a reader that outlives its callbacks' owner
// reports into nothing instead of keeping a stopped hand-over alive. The box, not the world,
// travels: the world may be gone when the work runs.
namespace reader_callbacks_detail {

void post(const std::weak_ptr<QelMainThreadHandoff>& weak, const std::shared_ptr<QelWorldBox>& world,
          std::function<void(QelReaderCallbackTarget&)> body) {
  // The strong reference lasts for the whole call, so the hand-over cannot be destroyed while this
  // thread is inside post(), even if its owner goes away meanwhile.
  const auto handoff = weak.lock();
  if (!handoff) return;
  handoff->post([world, body = std::move(body)] {
    // The box is read here, in the posted work, and not before posting: it belongs to the main
    // thread, and the world may clear it while the value waits.
    if (QelReaderCallbackTarget* target = world ? world->world() : nullptr) body(*target);
  });
}

// For callers already on the main thread, where the box may be read. The pointer is good for the
// current call only and must not be stored, as the world can go between two calls.
QelReaderCallbackTarget* target(const std::shared_ptr<QelWorldBox>& world) {
  return world ? world->world() : nullptr;
}

}  // namespace reader_callbacks_detail

// The state arrives by reference, so it is copied into the posted closure before the transport's
// call returns. The other transport callbacks follow the same two steps: outer lambda on the
// transport's thread, inner one on the main thread.
QelTcpReader::StateHandler QelReaderCallbacks::tcpState() const {
  return [weak = std::weak_ptr<QelMainThreadHandoff>(handoff_), world = world_, config = config_,
          instance = instance_](const QelTcpReader::State& state) {
    reader_callbacks_detail::post(weak, world, [state, config, instance](QelReaderCallbackTarget& target) {
      target.applyTcpState(state, *config, instance);
    });
  };
}

QelBleReader::StateHandler QelReaderCallbacks::bleState() const {
  return [weak = std::weak_ptr<QelMainThreadHandoff>(handoff_), world = world_, config = config_,
          instance = instance_](const QelBleReader::State& state) {
    // Converted before crossing, so what travels is already the optional TCP state and the handler
    // needs no knowledge of the Bluetooth reader's kinds.
    reader_callbacks_detail::post(weak, world, [state = tcpStateOf(state), config, instance](QelReaderCallbackTarget& target) {
      target.applyBleState(state, *config, instance);
    });
  };
}

// Scanning is the one kind without a TCP counterpart and gives nullopt, which the world reads as
// "looking for the box". Waiting keeps its delay and count, so 5 seconds at attempt 2 arrive as
// the same 5 and 2, and a failure keeps its message.
std::optional<QelTcpReader::State> QelReaderCallbacks::tcpStateOf(const QelBleReader::State& state) {
  using Kind = QelBleReader::State::Kind;
  switch (state.kind) {
    case Kind::waitingToRetry: return QelTcpReader::State::waitingToRetry(state.seconds, state.attempt);
    case Kind::failed: return QelTcpReader::State::failed(state.message);
    case Kind::idle: return QelTcpReader::State::idle();
    case Kind::scanning: return std::nullopt;
    case Kind::connecting: return QelTcpReader::State::connecting();
    case Kind::connected: return QelTcpReader::State::connected();
    case Kind::closed: return QelTcpReader::State::closed();
  }
  return std::nullopt;
}

QelHttpPollReader::StateHandler QelReaderCallbacks::pollState() const {
  return [weak = std::weak_ptr<QelMainThreadHandoff>(handoff_), world = world_, config = config_,
          instance = instance_](const QelHttpPollReader::State& state) {
    reader_callbacks_detail::post(weak, world, [state, config, instance](QelReaderCallbackTarget& target) {
      // The identifier goes separately although the configuration contains it, because the handler
      // takes both; they come from the same object and cannot disagree.
      target.applyPollState(state, *config, config->id, instance);
    });
  };
}

QelHttpPollReader::BudgetHandler QelReaderCallbacks::pollBudget() const {
  // Bookkeeping handlers need only the source's identifier, so that is copied out once here and
  // the configuration is not captured.
  return [weak = std::weak_ptr<QelMainThreadHandoff>(handoff_), world = world_, id = config_->id,
          instance = instance_](const QelPollState& budget) {
    reader_callbacks_detail::post(weak, world, [budget, id, instance](QelReaderCallbackTarget& target) {
      target.applyPollBudget(budget, id, instance);
    });
  };
}

QelCountingReader::CountHandler QelReaderCallbacks::byteCount() const {
  return [weak = std::weak_ptr<QelMainThreadHandoff>(handoff_), world = world_, id = config_->id,
          instance = instance_](int64_t bytes, double seconds) {
    // Each count is posted by itself with its own duration; nothing is added up on the transport's
    // thread, so the totals are left to the world.
    reader_callbacks_detail::post(weak, world, [bytes, seconds, id, instance](QelReaderCallbackTarget& target) {
      target.countInternetBytes(bytes, seconds, id, instance);
    });
  };
}

std::function<void(QelSourceStatuses::ScannerState)> QelReaderCallbacks::scannerState() const {
  return [weak = std::weak_ptr<QelMainThreadHandoff>(handoff_), world = world_, config = config_,
          instance = instance_](QelSourceStatuses::ScannerState state) {
    reader_callbacks_detail::post(weak, world, [state, config, instance](QelReaderCallbackTarget& target) {
      target.applyScannerState(state, *config, instance);
    });
  };
}

// The source name is fixed per returned function, so one build can hand out several with different
// names. No instance goes along: ingest() cannot tell a replaced build's waypoint from a current
// one, so stopping the old hand-over is what keeps such reports out.
std::function<void(const QelWaypoint&)> QelReaderCallbacks::waypoint(QelWorldSourceName source) const {
  return [world = world_, config = config_, source](const QelWaypoint& waypoint) {
    if (auto* target = reader_callbacks_detail::target(world)) target->ingest(waypoint, source, *config);
  };
}

std::function<void(const QelAdsbJsonDocument&)> QelReaderCallbacks::adsbDocument() const {
  return [world = world_, id = config_->id, instance = instance_](const QelAdsbJsonDocument& document) {
    if (auto* target = reader_callbacks_detail::target(world)) target->applyAdsbDocument(document, id, instance);
  };
}

QelGtfsRealtimeWaypointReader::FeedHandler QelReaderCallbacks::gtfsFeed() const {
  // Of the feed's values only the last two counts go on; the header and the first number are left
  // unnamed because the world's handler does not take them.
  return [world = world_, id = config_->id, instance = instance_](const QelGtfsRealtime::FeedHeader&, int64_t,
                                                                  int64_t waypoints, int64_t leftOut) {
    if (auto* target = reader_callbacks_detail::target(world))
      target->applyGtfsFeed(waypoints, leftOut, id, instance);
  };
}

// Like waypoint(), the packet goes with the configuration but no instance, so it too relies on the
// hand-over being stopped when a build is replaced.
std::function<void(const QelAprsPacket&)> QelReaderCallbacks::aprsPacket() const {
  return [world = world_, config = config_](const QelAprsPacket& packet) {
    if (auto* target = reader_callbacks_detail::target(world)) target->handleAprsPacket(packet, *config);
  };
}

std::function<void(const QelWaypoint&, const std::vector<std::string>&)> QelReaderCallbacks::aisSafety() const {
  return [world = world_, config = config_](const QelWaypoint& waypoint, const std::vector<std::string>& sentences) {
    if (auto* target = reader_callbacks_detail::target(world)) target->handleAisSafety(waypoint, sentences, *config);
  };
}

std::function<void(const QelUatUplink&)> QelReaderCallbacks::uplink() const {
  return [world = world_, config = config_](const QelUatUplink& uplink) {
    if (auto* target = reader_callbacks_detail::target(world)) target->handleUplink(uplink, *config);
  };
}

std::function<void(const QelDatalinkMessage&)> QelReaderCallbacks::datalinkMessage() const {
  return [world = world_, config = config_](const QelDatalinkMessage& message) {
    if (auto* target = reader_callbacks_detail::target(world)) target->handleDatalinkMessage(message, *config);
  };
}

std::function<void(const std::string&, bool)> QelReaderCallbacks::datalinkInvalidLine() const {
  // The line's text is dropped here and only the configuration goes on, so the world can count
  // unreadable lines per source but has nothing of them to show.
  return [world = world_, config = config_](const std::string&, bool) {
    if (auto* target = reader_callbacks_detail::target(world)) target->countUnreadableLine(*config);
  };
}

std::function<void(const QelRemoteIdReceiverInfo&)> QelReaderCallbacks::remoteIdHello() const {
  return [world = world_, id = config_->id, instance = instance_](const QelRemoteIdReceiverInfo& info) {
    if (auto* target = reader_callbacks_detail::target(world)) target->handleRemoteIdHello(info, id, instance);
  };
}

std::function<void(const QelAprsIsProtocol::Event&)> QelReaderCallbacks::aprsIsEvent() const {
  return [world = world_, id = config_->id, instance = instance_](const QelAprsIsProtocol::Event& event) {
    if (auto* target = reader_callbacks_detail::target(world)) target->applyAprsIsEvent(event, id, instance);
  };
}

std::function<void(const QelOgnWaypointReader::Event&)> QelReaderCallbacks::ognEvent() const {
  return [world = world_, id = config_->id, instance = instance_](const QelOgnWaypointReader::Event& event) {
    auto* target = reader_callbacks_detail::target(world);
    if (!target) return;
    // The event is a variant, taken apart by type. Session events go to the same handler as those
    // of a plain APRS-IS client, so both kinds of source are treated alike.
    if (const auto* session = std::get_if<QelAprsIsWaypointReader::Event>(&event))
      target->applyAprsIsEvent(*session, id, instance);
    else if (const auto* database = std::get_if<QelOgnWaypointReader::DeviceDatabase>(&event))
      target->applyOgnDeviceDatabase(database->ready, id, instance);
    else
      target->applyOgnRefusedFirehose(id, instance);
  };
}

std::function<void(const std::string&)> QelReaderCallbacks::invalidDocument() const {
  return [world = world_, config = config_, instance = instance_](const std::string& text) {
    // Wraps the text in a failed poll state and calls the poll handler, so the source needs no
    // separate display for unreadable documents. It is called at once, not posted, because the
    // decoder reports from work already on the main thread.
    if (auto* target = reader_callbacks_detail::target(world))
      target->applyPollState(QelHttpPollReader::State::failed(text), *config, config->id, instance);
  };
}

// Returns a real function that does nothing, not an empty std::function, since calling an empty
// one throws std::bad_function_call. It captures nothing and can therefore be static.
std::function<void(const std::string&)> QelReaderCallbacks::ignoredLine() {
  return [](const std::string&) {};
}

std::function<void(const std::string&, QelDate)> QelReaderCallbacks::rawLine() const {
  return [weak = std::weak_ptr<QelMainThreadHandoff>(handoff_), world = world_,
          config = config_](const std::string& line, QelDate time) {
    // Repeats the steps of the post() helper instead of using it, because that helper has no way
    // to pass a size along with the work.
    const auto handoff = weak.lock();
    if (!handoff) return;
    // The closure owns a copy of the line, as the reader's reference may not outlive the call. The
    // line's length goes to the hand-over as a second argument: 80 for a line of 80 bytes.
    handoff->post(
        [world, config, line, time] {
          if (auto* target = reader_callbacks_detail::target(world)) target->handleRawLine(line, time, *config);
        },
        line.size());
  };
}

// Makes a hand-over separate from those of the readers and passes no intake gate, so location
// fixes do not share a queue with any reader's values.
QelLocationCallback::QelLocationCallback(std::shared_ptr<QelWorldBox> world,
                                         std::shared_ptr<QelExecutor> mainThread)
    : world_(std::move(world)),
      handoff_(std::make_shared<QelMainThreadHandoff>(QelMainThreadHandoff::kDefaultBound,
                                                      std::move(mainThread))) {}

// Only the location itself is carried, with no configuration or instance. The returned function
// may outlive this object: its weak reference then fails to lock and the fix is dropped.
std::function<void(const QelLocation&)> QelLocationCallback::handler() const {
  return [weak = std::weak_ptr<QelMainThreadHandoff>(handoff_), world = world_](const QelLocation& location) {
    reader_callbacks_detail::post(weak, world, [location](QelReaderCallbackTarget& target) {
      target.applyLocation(location);
    });
  };
}

void QelLocationCallback::stop() { handoff_->stop(); }

// Counts what waits in this build's hand-over, which includes decoder work and raw lines as well
// as transport values.
size_t QelReaderCallbacks::pendingCount() const { return handoff_ ? handoff_->pendingCount() : 0; }
