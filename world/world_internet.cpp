// The readers of the internet sources, their request builders, their rebuild when the cellular
// choice changes, and what their status and figure callbacks make of the world's state.

#include <QtCore/QUrl>

#include <algorithm>
#include <utility>

#include "common/text.h"
#include "feeds/adsb/adsb_json_waypoint_reader.h"
#include "sources/counting_reader.h"
#include "sources/poll_state_store.h"
#include "world/source_bookkeeping.h"
#include "world/world.h"

namespace world_internet_detail {

constexpr int kRequestTimeoutMs = 60'000;

// Builds a GET request whose `accept` names the formats wanted in reply. Qt aborts the transfer
// when no bytes move for 60 seconds, so a stalled server can't hold a poll open for good.
QNetworkRequest getRequest(const QUrl& url, const char* accept) {
  QNetworkRequest request(url);
  request.setTransferTimeout(kRequestTimeoutMs);
  request.setRawHeader("Accept", accept);
  return request;
}

}  // namespace world_internet_detail

// Chooses a reader by the feed that the source's type maps to. Null means there is nothing to run:
// the type has no feed, the OGN port is the full feed's, or the table has no maker for it.
std::shared_ptr<QelWaypointReader> QelWorld::makeInternetReader(const QelNetworkConfig& config,
                                                                 QelReaderCallbacks& callbacks) {
  const auto feed = qelNetworkConfigTypeInternetFeed(config.type);
  if (!feed) return nullptr;
  // OGN's unfiltered full feed is never read.
  if (*feed == QelInternetFeed::ogn && config.port == QelSourceBookkeeping::kOgnFullFeedPort)
    return nullptr;
  const auto entry = readerTable_.internet.find(*feed);
  // An entry holding an empty function counts as absent, because calling an empty std::function
  // throws.
  if (entry == readerTable_.internet.end() || !entry->second) return nullptr;
  return entry->second(*this, config, callbacks);
}

// Stacks three readers: the poll reader fetches, the counting reader around it reports the bytes
// passing through, and the JSON reader on the outside turns documents into waypoints. The world's
// clock is handed to all three.
std::shared_ptr<QelWaypointReader> QelWorld::makeAdsbJsonReader(const QelNetworkConfig& config,
                                                                QelReaderCallbacks& callbacks) {
  QelHttpPollReader::Setup setup;
  // The options are copied now and stay as they are for this reader's life. The conditions are
  // read through a pointer whenever a request is built, so a position that became known or moved
  // since is used by the next poll.
  setup.makeRequest = [options = config.internetOptions(), conditions = conditions_] {
    return adsbJsonRequest(options, *conditions);
  };
  setup.schedule = QelPollSchedule::adsbJson();
  setup.configId = config.id;
  setup.conditions = conditions_;
  // The store's key comes from the source's id, not from the reader, so a reader rebuilt for the
  // same source works with the same stored poll state.
  setup.store = std::make_shared<QelUserDefaultsPollStateStore>(
      QelUserDefaultsPollStateStore::keyFor(config.id), settings_->settings());
  setup.onState = callbacks.pollState();
  setup.onBudget = callbacks.pollBudget();
  setup.clock = clock_;
  auto poll = std::make_shared<QelHttpPollReader>(std::move(setup));
  auto counting = std::make_shared<QelCountingReader>(std::move(poll), QelCountingReader::kInterval,
                                                      callbacks.byteCount(), clock_);
  return std::make_shared<QelAdsbJsonWaypointReader>(callbacks.waypoint(QelWorldSourceName::adsb),
                                                     callbacks.adsbDocument(),
                                                     QelReaderCallbacks::ignoredLine(),
                                                     std::move(counting), clock_, callbacks.handoff());
}

// A fixed centre in the options wins over the user's position. A waiting result carries the text
// that says what is lacking, in place of a request.
QelHttpPollReader::Request QelWorld::adsbJsonRequest(const QelInternetOptions& options,
                                                     const QelInternetConditions& conditions) {
  double latitude = 0;
  double longitude = 0;
  if (options.centre && options.centre->isFixed()) {
    latitude = options.centre->latitude();
    longitude = options.centre->longitude();
  } else if (const auto location = conditions.myLocation()) {
    latitude = location->latitude;
    longitude = location->longitude;
  } else {
    // Leaving here keeps the initial 0/0 from being polled as if it were a real place.
    return QelHttpPollReader::Request::waiting("Waiting for your location");
  }
  const auto url = options.pointUrl(latitude, longitude);
  if (!url) return QelHttpPollReader::Request::waiting("Check the source's URL");
  return QelHttpPollReader::Request::ready(world_internet_detail::getRequest(
      QUrl(QString::fromStdString(*url), QUrl::StrictMode), "application/json"));
}

// The address must parse strictly, use https and name a host once blanks around it are trimmed. A
// plain http address, or one without a scheme, gives the waiting text and no request is built.
QelHttpPollReader::Request QelWorld::gtfsRealtimeRequest(const std::string& url) {
  const std::string trimmed(qelTrimSpacesAndTabs(url));
  const QUrl parsed(QString::fromStdString(trimmed), QUrl::StrictMode);
  if (!parsed.isValid() || parsed.scheme().toLower() != QStringLiteral("https") || parsed.host().isEmpty())
    return QelHttpPollReader::Request::waiting("Check the feed's URL");
  return QelHttpPollReader::Request::ready(
      world_internet_detail::getRequest(parsed, "application/x-protobuf, application/octet-stream"));
}

void QelWorld::restartInternetReaders() {
  if (isTerminating_) return;
  runPass([this] {
    // One at a time, the record removed before its reader is stopped.
    for (;;) {
      // The search starts from the beginning in every round, so no iterator into `readers_` is
      // held across stopReader().
      const auto found = std::find_if(readers_.begin(), readers_.end(),
                                      [](const auto& entry) { return entry.second.config.isInternet(); });
      if (found == readers_.end()) break;
      // The id is copied first because `found` may no longer be used once its node is extracted.
      // The node then owns the record and keeps it alive until the reader has been stopped.
      const QelUuid id = found->first;
      auto node = readers_.extract(found);
      centreFollowers_.erase(id);
      stopReader(node.mapped());
    }
    // Runs once, after the last internet reader has left the table, so it finds none of the old
    // ones in place.
    reconcileReaders();
  });
}

// ---------------------------------------------------------------------------------------------
// Callbacks of internet readers

void QelWorld::countInternetBytes(int64_t bytes, double seconds, const QelUuid& configId,
                                  const QelUuid& instance) {
  // Written as a negated comparison so that NaN is turned away along with zero and negative times;
  // the division below relies on it. For example, 3000 bytes in 2 seconds give a rate of 1500 and
  // add 3000 to the total.
  if (!isCurrentReader(configId, instance) || !(seconds > 0)) return;
  auto info = internetInfo(configId);
  info.bytesPerSecond = double(bytes) / seconds;
  info.rateMeasured = clock_->now();
  info.bytesReceived += bytes;
  storeInternetInfo(configId, info);
}

// Translates the poll reader's state into the source's status. It makes no check for a current
// reader itself but passes `instance` on with each status.
void QelWorld::applyPollState(const QelHttpPollReader::State& state, const QelNetworkConfig&,
                              const QelUuid& configId, const QelUuid& instance) {
  using Kind = QelHttpPollReader::State::Kind;
  const auto current = sourceStatus_.find(configId);
  switch (state.kind) {
    case Kind::waitingToRetry:
      if (state.message) {
        // A retry without a message keeps the text already shown. After a failure with some text,
        // the wait that follows still shows that text as retrying; from any other status the plain
        // retrying status is set.
        setSourceStatus(QelSourceStatus::retrying(*state.message), configId, instance);
      } else if (current != sourceStatus_.end() &&
                 (current->second.statusCase() == QelSourceStatus::Case::retrying ||
                  current->second.statusCase() == QelSourceStatus::Case::unavailable)) {
        setSourceStatus(QelSourceStatus::retrying(current->second.text()), configId, instance);
      } else {
        setSourceStatus(QelSourceStatus::retrying(), configId, instance);
      }
      return;
    case Kind::paused: setSourceStatus(QelSourceStatus::paused(state.text), configId, instance); return;
    case Kind::failed: setSourceStatus(QelSourceStatus::retrying(state.text), configId, instance); return;
    // A retrying, paused or unavailable status also stays while a poll is under way, so its text
    // doesn't flicker to connecting at each attempt.
    case Kind::polling:
      // Between two good polls the source stays connected.
      if (current == sourceStatus_.end() || current->second.statusCase() == QelSourceStatus::Case::off)
        setSourceStatus(QelSourceStatus::connecting(), configId, instance);
      return;
    // The track cap supplies the status here, as it is also what admits or turns away this
    // source's new tracks in ingest().
    case Kind::connected: setSourceStatus(trackCap_->connected(configId), configId, instance); return;
    case Kind::idle:
    case Kind::closed: return;
  }
}

// Reads the stored figures, replaces the three budget fields and stores the whole again, so byte
// counts and the last summary survive.
void QelWorld::applyPollBudget(const QelPollState& budget, const QelUuid& configId,
                               const QelUuid& instance) {
  if (!isCurrentReader(configId, instance)) return;
  auto info = internetInfo(configId);
  info.requestsToday = budget.requests;
  info.remaining = budget.remaining;
  info.resetAt = budget.resetAt;
  storeInternetInfo(configId, info);
}

void QelWorld::applyAdsbDocument(const QelAdsbJsonDocument& document, const QelUuid& configId,
                                 const QelUuid& instance) {
  if (!isCurrentReader(configId, instance)) return;
  noteInternetDocument(configId, document.aircraft == 1 ? std::string("1 aircraft")
                                                       : std::to_string(document.aircraft) + " aircraft");
}

// Only a count of exactly one takes the singular; an empty feed reads "0 vehicles" and still
// counts as a document received.
void QelWorld::applyGtfsFeed(int64_t vehicleCount, const QelUuid& configId, const QelUuid& instance) {
  if (!isCurrentReader(configId, instance)) return;
  noteInternetDocument(configId,
                       vehicleCount == 1 ? std::string("1 vehicle") : std::to_string(vehicleCount) + " vehicles");
}

// Makes no check for a current reader, so callers must have done so. A single clock reading serves
// both the source's figures and its last-heard time, which therefore agree. The last-heard table
// is copied, changed and handed over whole, not edited in place.
void QelWorld::noteInternetDocument(const QelUuid& configId, std::string summary) {
  auto info = internetInfo(configId);
  info.summary = std::move(summary);
  const QelDate now = clock_->now();
  info.lastDocument = now;
  storeInternetInfo(configId, info);
  auto heard = sourceLastHeard_;
  heard.insert_or_assign(configId, now);
  storeSourceLastHeard(std::move(heard));
}

void QelWorld::applyLogin(const std::string& server, bool verified, const QelUuid& configId,
                          const QelUuid& instance) {
  if (!isCurrentReader(configId, instance)) return;
  auto info = internetInfo(configId);
  // An empty server name is stored as no server at all, so readers of the figures need to test
  // just one case.
  info.server = server.empty() ? std::nullopt : std::optional(server);
  info.verified = verified;
  storeInternetInfo(configId, info);
}

void QelWorld::applyLoginRefused(const std::string& reason, const QelUuid& configId,
                                 const QelUuid& instance) {
  setSourceStatus(QelSourceStatus::unavailable("Login refused \u00B7 " + reason), configId, instance);
}

void QelWorld::applyWaitingForCentre(const QelUuid& configId, const QelUuid& instance) {
  setSourceStatus(QelSourceStatus::paused("Waiting for your location"), configId, instance);
}

// Builds a throwaway configuration with the OGN type and the full-feed port, the same port
// makeInternetReader() turns down, so that the reason shown comes from the one place that words
// it.
void QelWorld::applyOgnRefusedFirehose(const QelUuid& configId, const QelUuid& instance) {
  QelNetworkConfig firehose;
  firehose.type = QelNetworkConfigType::ognAprs;
  firehose.port = QelSourceBookkeeping::kOgnFullFeedPort;
  setSourceStatus(QelSourceStatus::unavailable(QelSourceBookkeeping::unavailableReason(firehose)),
                  configId, instance);
}

void QelWorld::applyOgnDeviceDatabase(bool ready, const QelUuid& configId, const QelUuid& instance) {
  if (!isCurrentReader(configId, instance)) return;
  auto info = internetInfo(configId);
  // Once the database is ready the note is cleared, whatever it said before.
  info.note = ready ? std::nullopt : std::optional<std::string>("Aircraft wait for OGN's device database");
  storeInternetInfo(configId, info);
}
