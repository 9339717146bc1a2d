// What the internet readers' status and figure callbacks make of a source's status line and of
// its live figures.

#include <utility>
#include <variant>

#include "world/source_bookkeeping.h"
#include "world/source_statuses.h"

// Sorts what internet readers report into a status line and a record of live figures per source.
// Status changes go through setSourceStatus, which checks the build; methods that write figures
// check it themselves, because storeInternetInfo does not. Those methods take a copy of the record
// from internetInfo, set their own fields and store it back, so byte counts, poll budget, login
// and document summary survive one another's updates. A document also moves the source's
// last-heard time.
void QelSourceStatuses::countInternetBytes(int64_t bytes, double seconds, const QelUuid& configId,
                                           const QelUuid& instance) {
  // Written as a negation so that NaN is refused along with zero and negative times; the bytes of
  // a refused call do not enter the total either.
  if (!isCurrentReader(configId, instance) || !(seconds > 0)) return;
  auto info = internetInfo(configId);
  // The rate covers this call alone, while the total grows: 3000 bytes in 1.5 seconds give 2000
  // per second and add 3000.
  info.bytesPerSecond = double(bytes) / seconds;
  info.rateMeasured = environment_.clock->now();
  info.bytesReceived += bytes;
  storeInternetInfo(configId, info);
}

void QelSourceStatuses::applyPollState(const QelHttpPollReader::State& state,
                                       const QelUuid& configId, const QelUuid& instance) {
  using Kind = QelHttpPollReader::State::Kind;
  // Points into status_, which a successful setSourceStatus replaces, so each branch below writes
  // at most once and does not use it afterwards.
  const auto current = status_.find(configId);
  switch (state.kind) {
    case Kind::waitingToRetry:
      // The state's own message comes first, then the text of a current retrying or unavailable
      // line, then a retry without text. After failed with "timed out", a wait without a message
      // still shows "timed out".
      if (state.message) {
        setSourceStatus(QelSourceStatus::retrying(*state.message), configId, instance);
      } else if (current != status_.end() &&
                 (current->second.statusCase() == QelSourceStatus::Case::retrying ||
                  current->second.statusCase() == QelSourceStatus::Case::unavailable)) {
        setSourceStatus(QelSourceStatus::retrying(current->second.text()), configId, instance);
      } else {
        setSourceStatus(QelSourceStatus::retrying(), configId, instance);
      }
      return;
    case Kind::paused:
      setSourceStatus(QelSourceStatus::paused(state.text), configId, instance);
      return;
    case Kind::failed:
      setSourceStatus(QelSourceStatus::retrying(state.text), configId, instance);
      return;
    // A retrying, paused or unavailable source also keeps its line while a poll runs; the poll's
    // outcome changes it.
    case Kind::polling:
      // Between two good polls the source stays connected.
      if (current == status_.end() || current->second.statusCase() == QelSourceStatus::Case::off)
        setSourceStatus(QelSourceStatus::connecting(), configId, instance);
      return;
    case Kind::connected:
      setSourceStatus(connected(configId), configId, instance);
      return;
    case Kind::idle:
    case Kind::closed:
      return;
  }
}

void QelSourceStatuses::applyPollBudget(const QelPollState& budget, const QelUuid& configId,
                                        const QelUuid& instance) {
  if (!isCurrentReader(configId, instance)) return;
  auto info = internetInfo(configId);
  info.requestsToday = budget.requests;
  info.remaining = budget.remaining;
  info.resetAt = budget.resetAt;
  storeInternetInfo(configId, info);
}

void QelSourceStatuses::applyAdsbDocument(const QelAdsbJsonDocument& document,
                                          const QelUuid& configId, const QelUuid& instance) {
  if (!isCurrentReader(configId, instance)) return;
  // 250 aircraft with 50 left out read "250 aircraft · 50 left out"; with none left out the second
  // part is absent.
  noteInternetDocument(configId, withLeftOut(document.aircraft == 1 ? std::string("1 aircraft")
                                                                    : std::to_string(document.aircraft) + " aircraft",
                                             document.leftOut));
}

void QelSourceStatuses::applyGtfsFeed(int64_t vehicleCount, int64_t leftOut, const QelUuid& configId,
                                      const QelUuid& instance) {
  if (!isCurrentReader(configId, instance)) return;
  // Only a count of one takes the singular, so an empty feed reads "0 vehicles".
  noteInternetDocument(configId, withLeftOut(vehicleCount == 1 ? std::string("1 vehicle")
                                                                : std::to_string(vehicleCount) + " vehicles",
                                             leftOut));
}

std::string QelSourceStatuses::withLeftOut(std::string summary, int64_t leftOut) {
  // An answer larger than the reader takes says how much of it is not shown.
  if (leftOut > 0) summary += " \u00B7 " + std::to_string(leftOut) + " left out";
  return summary;
}

// Does not check the build, so callers must do so first. One clock reading serves both tables,
// keeping the document's time and the last-heard time equal. The interval of noteLastHeard does
// not apply here, and the figures' notice goes out before the last-heard time moves.
void QelSourceStatuses::noteInternetDocument(const QelUuid& configId, std::string summary) {
  auto info = internetInfo(configId);
  info.summary = std::move(summary);
  const QelDate now = environment_.clock->now();
  info.lastDocument = now;
  storeInternetInfo(configId, info);
  auto heard = lastHeard_;
  heard.insert_or_assign(configId, now);
  storeLastHeard(std::move(heard));
}

void QelSourceStatuses::applyLogin(const std::string& server, bool verified,
                                   const QelUuid& configId, const QelUuid& instance) {
  if (!isCurrentReader(configId, instance)) return;
  auto info = internetInfo(configId);
  // An empty name clears the server of an earlier login instead of storing empty text.
  info.server = server.empty() ? std::nullopt : std::optional(server);
  info.verified = verified;
  storeInternetInfo(configId, info);
}

void QelSourceStatuses::applyLoginRefused(const std::string& reason, const QelUuid& configId,
                                          const QelUuid& instance) {
  // The text outlives the refusal: if a wait to retry follows, the retry rules carry the text of
  // an unavailable line over.
  setSourceStatus(QelSourceStatus::unavailable("Login refused \u00B7 " + reason), configId,
                  instance);
}

void QelSourceStatuses::applyWaitingForCentre(const QelUuid& configId, const QelUuid& instance) {
  setSourceStatus(QelSourceStatus::paused("Waiting for your location"), configId, instance);
}

void QelSourceStatuses::applyAprsIsEvent(const QelAprsIsProtocol::Event& event,
                                         const QelUuid& configId, const QelUuid& instance) {
  // Any event other than a login or a refusal counts as waiting for the centre, so a new event
  // type needs its own branch before the last one.
  if (const auto* login = std::get_if<QelAprsIsProtocol::LoggedIn>(&event))
    applyLogin(login->server, login->verified, configId, instance);
  else if (const auto* refused = std::get_if<QelAprsIsProtocol::Refused>(&event))
    applyLoginRefused(refused->text, configId, instance);
  else
    applyWaitingForCentre(configId, instance);
}

void QelSourceStatuses::applyOgnRefusedFirehose(const QelUuid& configId, const QelUuid& instance) {
  // unavailableReason takes a configuration, so a temporary one with just the type and port set is
  // built to get the wording; the status itself goes to configId.
  QelNetworkConfig firehose;
  firehose.type = QelNetworkConfigType::ognAprs;
  firehose.port = QelSourceBookkeeping::kOgnFullFeedPort;
  setSourceStatus(QelSourceStatus::unavailable(QelSourceBookkeeping::unavailableReason(firehose)),
                  configId, instance);
}

void QelSourceStatuses::applyOgnDeviceDatabase(bool ready, const QelUuid& configId,
                                               const QelUuid& instance) {
  if (!isCurrentReader(configId, instance)) return;
  auto info = internetInfo(configId);
  // Changes the note beside the figures and leaves the status line alone, so a connected source
  // can stay connected while aircraft wait.
  info.note =
      ready ? std::nullopt : std::optional<std::string>("Aircraft wait for OGN's device database");
  storeInternetInfo(configId, info);
}

QelInternetSourceInfo QelSourceStatuses::internetInfo(const QelUuid& id) const {
  const auto found = internetSources_.find(id);
  // An unknown source gives an empty record without adding one to the table.
  return found == internetSources_.end() ? QelInternetSourceInfo{} : found->second;
}

// Compares and writes a single record, so frequent byte counts do not copy the whole table. A
// source without an entry gets one, with a notice, even when the record is empty.
void QelSourceStatuses::storeInternetInfo(const QelUuid& id, const QelInternetSourceInfo& info) {
  const auto found = internetSources_.find(id);
  if (found != internetSources_.end() && found->second == info) return;
  internetSources_[id] = info;
  if (environment_.internetSourcesChanged) environment_.internetSourcesChanged();
}
