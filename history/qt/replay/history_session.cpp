/*
 * Connects the replay player, the search model and the map controller around one selected sighting
 * or message. Opening a result moves the player and the camera at once, then loadCard() selects
 * the sighting and reads its card. The answer selects the track on the map, and a selection made
 * on the map comes back through selectTrack() to loadCard(). Reads are asynchronous: their
 * callbacks hold a QPointer and compare the current selection before they act, and card reads
 * compare cardGeneration_ as well.
 */
#include "history/qt/replay/history_session.h"

#include <QtCore/QPointer>

#include <algorithm>
#include <string_view>

// The pointer leads into this card's own data, so it is valid only as long as the card is. Null
// when no counterpart matches.
const QelHistoryCounterpart* QelHistorySessionCard::counterpart(const std::string& sender) const {
  for (const auto& counterpart : data.counterparts)
    if (counterpart.track.sender == sender) return &counterpart;
  return nullptr;
}

// The player, search model and controller are children of this object, so Qt deletes them with it.
// The search model gets no clock and therefore uses the access's.
QelHistorySession::QelHistorySession(QelHistoryAccess& access, QTimeZone timeZone, QObject* parent)
    : QObject(parent),
      access_(access),
      timeZone_(timeZone),
      player_(new QelHistoryPlayer(access, std::nullopt, timeZone, this)),
      search_(new QelHistorySearchModel(access, timeZone, {}, this)),
      controller_(new QelMapController(this)) {}

QelHistorySession::~QelHistorySession() = default;

void QelHistorySession::setMode(Mode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  Q_EMIT modeChanged();
}

void QelHistorySession::setCard(std::shared_ptr<const QelHistorySessionCard> card) {
  // Compares pointers, not contents: a card read again is a new object and signals even if its
  // data is the same.
  if (card == card_) return;
  card_ = std::move(card);
  Q_EMIT cardChanged();
}

void QelHistorySession::setSelectedSighting(std::optional<int64_t> id) {
  if (id == selectedSighting_) return;
  selectedSighting_ = id;
  Q_EMIT selectedSightingChanged();
}

void QelHistorySession::setSelectedMessage(std::optional<int64_t> id) {
  if (id == selectedMessage_) return;
  selectedMessage_ = id;
  Q_EMIT selectedMessageChanged();
}

// Makes the answer of a running card read stale by raising the generation; the read itself is not
// stopped. The shown card and the selection stay.
void QelHistorySession::cancelCard() {
  ++cardGeneration_;
  cardRunning_ = false;
}

void QelHistorySession::start() {
  player_->start();
  // Comes before the first search, so that the search already carries the requested vehicle. After
  // a return to the window, an existing result is kept and not searched again.
  takeNavigatorRequest();
  if (!search_->result()) search_->scheduleSearch(0);
  started_ = true;
}

void QelHistorySession::stop() {
  player_->stop();
  cancelCard();
  started_ = false;
}

void QelHistorySession::setVisibleArea(const QelHistoryArea& area) {
  // Copied before the setter overwrites it, so that the player looks for new data only when the
  // area really changed.
  const auto old = player_->visibleArea();
  player_->setVisibleArea(area);
  if (!old || *old != area) player_->ensureWindow();
  search_->setVisibleArea(area);
}

void QelHistorySession::openSighting(const QelHistorySighting& sighting, std::optional<int64_t> at) {
  setSelectedMessage(std::nullopt);
  player_->hideWholePath();
  // Leaves an hour on both sides: a sighting from 10:00 to 10:20 gets the range 09:00 to 11:20
  // and, without `at`, starts at 10:00.
  player_->showRange(sighting.tFirst - 3600000, sighting.tLast + 3600000, at.value_or(sighting.tFirst));
  // Refines the start time once the answer arrives. It is checked against selectedSighting_, which
  // loadCard() sets below, so a sighting opened in the meantime is not moved.
  if (!at && search_->inView() && search_->visibleArea()) {
    const int64_t id = sighting.id;
    access_.timeInView(id, *search_->visibleArea(), [self = QPointer(this), id](std::optional<int64_t> time) {
      if (!self || !time || self->selectedSighting_ != id) return;
      self->player_->setTime(*time);
    });
  }
  // The whole area is preferred; without one the camera goes to the last position, or else to the
  // first.
  if (sighting.area)
    controller_->request(QelMapController::CameraAction::fit(sighting.area->south, sighting.area->west,
                                                            sighting.area->north, sighting.area->east));
  else if (sighting.last)
    controller_->request(QelMapController::CameraAction::show(*sighting.last, 100));
  else if (sighting.first)
    controller_->request(QelMapController::CameraAction::show(*sighting.first, 100));
  loadCard(sighting.id);
}

void QelHistorySession::openMessage(const QelHistoryMessage& message) {
  setSelectedMessage(message.id);
  // A message without a sighting has no card to load: the player shows the span around its time,
  // and the current sighting selection is left alone.
  if (!message.sightingId) {
    const QelHistoryTimeSpan day = QelHistoryPlayer::spanAroundTime(message.t, player_->timeZone());
    player_->showRange(day.from, day.to, message.t);
    player_->setTime(message.t);
    if (message.location)
      controller_->request(QelMapController::CameraAction::show(*message.location, 300));
    return;
  }
  const int64_t messageId = message.id;
  const int64_t t = message.t;
  access_.sighting(*message.sightingId,
                   [self = QPointer(this), messageId, t](std::optional<QelHistorySighting> sighting) {
                     if (!self || !sighting || self->selectedMessage_ != messageId) return;
                     // Passing the message's time skips the in-view lookup. openSighting() clears
                     // the selected message, so it has to be selected again afterwards.
                     self->openSighting(*sighting, t);
                     self->setSelectedMessage(messageId);
                   });
}

void QelHistorySession::selectTrack(const std::optional<std::string>& sender) {
  if (!sender) {
    loadCard(std::nullopt);
    return;
  }
  // Ends the round trip when loadCard() itself selected this track on the map.
  if (card_ && card_->data.track.sender == *sender) return;
  // The sender is looked up among the sightings the player draws, then among the counterparts of
  // the open card. If neither knows it, nothing changes.
  if (const auto drawn = player_->drawnSighting(*sender)) {
    loadCard(*drawn);
    return;
  }
  if (card_) {
    if (const QelHistoryCounterpart* counterpart = card_->counterpart(*sender))
      loadCard(counterpart->sighting.id);
  }
}

void QelHistorySession::takeNavigatorRequest() {
  if (!navigatorRequests_) return;
  const auto request = navigatorRequests_();
  if (!request) return;
  setMode(Mode::search);
  search_->searchVehicle(request->identifier, request->kind);
}

void QelHistorySession::searchCounterpart() {
  if (!card_) return;
  setMode(Mode::search);
  // An internet sender names the vehicle in its escaped form.
  std::string identifier = card_->data.sighting.sender;
  if (std::string_view(identifier).ends_with("@net")) {
    identifier.resize(identifier.size() - 4);
    // Goes on behind the inserted text, so a replacement is not scanned again: "%2525" becomes
    // "%25", not "%".
    auto replaceAll = [&identifier](std::string_view from, std::string_view to) {
      for (size_t at = identifier.find(from); at != std::string::npos; at = identifier.find(from, at + to.size()))
        identifier.replace(at, from.size(), to);
    };
    // "%25" must come last. "%2540" stands for a literal "%40"; decoding the percent sign first
    // would turn it into "@".
    replaceAll("%40", "@");
    replaceAll("%25", "%");
  }
  search_->searchVehicle(identifier, card_->data.sighting.kind);
}

void QelHistorySession::showWholePath() {
  if (!card_) return;
  // The sighting and its track are copied, as another card may replace this one before the path
  // arrives.
  const QelHistorySighting sighting = card_->data.sighting;
  auto box = std::make_shared<const QelHistoryRecordBox>(QelHistoryRecordBox{card_->data.track});
  access_.path(sighting.id, [self = QPointer(this), sighting, box](std::vector<QelHistoryPoint> points) {
    if (points.empty() || !self || self->selectedSighting_ != sighting.id) return;
    // Starts from the first point, which the check above guarantees. Coordinates are whole
    // millionths of a degree, so 52520000 becomes 52.52 for the camera.
    int32_t south = points.front().lat, north = south, west = points.front().lon, east = west;
    for (const auto& p : points) {
      south = std::min(south, p.lat);
      north = std::max(north, p.lat);
      west = std::min(west, p.lon);
      east = std::max(east, p.lon);
    }
    QelHistoryReplaySighting replay;
    replay.id = sighting.id;
    replay.kind = sighting.kind;
    replay.sender = sighting.sender;
    replay.sourceId = sighting.sourceId;
    replay.tFirst = sighting.tFirst;
    replay.tLast = sighting.tLast;
    replay.flags = sighting.flags;
    replay.recordBox = box;
    replay.points = std::move(points);
    self->player_->showWholePath(std::move(replay));
    self->controller_->request(QelMapController::CameraAction::fit(south / 1000000.0, west / 1000000.0,
                                                                  north / 1000000.0, east / 1000000.0));
  });
}

void QelHistorySession::loadCard(std::optional<int64_t> sightingId) {
  if (!sightingId && !selectedSighting_) return;
  // Already shown or being read. After a failed read neither holds, so the same sighting can be
  // tried again.
  if (sightingId == selectedSighting_ && (card_ || cardRunning_)) return;
  setSelectedSighting(sightingId);
  cancelCard();
  if (!sightingId) {
    setCard(nullptr);
    player_->hideWholePath();
    // When the map itself cleared the selection there is nothing left to reset.
    if (controller_->selectedTrackId()) controller_->setSelectedTrackId(std::nullopt);
    return;
  }
  // The previous card stays until this one replaces it.
  cardRunning_ = true;
  // Taken after cancelCard() raised it, so it belongs to this read alone.
  const uint64_t generation = cardGeneration_;
  const int64_t id = *sightingId;
  access_.card(id, [self = QPointer(this), generation, id](std::optional<QelHistoryCardData> data) {
    // The id alone is not enough: after opening A, B and A again, the first answer for A has the
    // right id but an old generation.
    if (!self || self->cardGeneration_ != generation || self->selectedSighting_ != id) return;
    self->cardRunning_ = false;
    if (!data) {
      self->setCard(nullptr);
      return;
    }
    // Copied before `data` is moved into the card.
    const std::string sender = data->sighting.sender;
    self->setCard(std::make_shared<const QelHistorySessionCard>(
        QelHistorySessionCard{std::move(*data), self->access_.nowMillis()}));
    // Follows setCard(), so that the selectTrack() this change leads to compares with the new
    // card.
    if (self->controller_->selectedTrackId() != sender) self->controller_->setSelectedTrackId(sender);
    const auto& whole = self->player_->wholePathSighting();
    if (whole && *whole != id) self->player_->hideWholePath();
  });
}
