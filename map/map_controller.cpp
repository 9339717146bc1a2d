/*
 * Keeps a map window's shared state and emits a signal after each real change, with the new value
 * already stored when slots run. Two setters also touch a second property: a new selection ends
 * following, and leaving the messages panel drops its filter. Camera commands are numbered by
 * request() and stored by setCameraRequest(), and focus() combines a selection with such a
 * command.
 */
#include "map/map_controller.h"

#include "model/track.h"

QelMapController::QelMapController(QObject* parent) : QObject(parent) {}

std::optional<QelMapController::Panel> QelMapController::panelFromRawValue(std::string_view text) {
  return qelFromString<Panel>(text);
}

std::string_view QelMapController::rawValue(Panel panel) { return qelToString(panel); }

// Clearing the selection counts as a change too, while choosing the same sender again leaves
// following on.
void QelMapController::setSelectedTrackId(std::optional<std::string> sender) {
  if (sender == selectedTrackId_) return;
  selectedTrackId_ = std::move(sender);
  // Following the old selection makes no sense for the new one. Both values are stored before
  // either signal goes out, so every observer sees a consistent state.
  const bool stopsFollowing = isFollowing_;
  isFollowing_ = false;
  Q_EMIT selectedTrackIdChanged();
  if (stopsFollowing) Q_EMIT isFollowingChanged();
}

void QelMapController::setFollowing(bool following) {
  if (following == isFollowing_) return;
  isFollowing_ = following;
  Q_EMIT isFollowingChanged();
}

void QelMapController::setPanel(std::optional<Panel> panel) {
  if (panel == panel_) return;
  // A filter chosen for the messages panel should not linger once it is closed.
  const bool clearsFilter = panel_ == Panel::messages && !messagesFilter_.isAll();
  panel_ = panel;
  // Assigned directly, because setMessagesFilter() would emit its signal before panelChanged.
  if (clearsFilter) messagesFilter_ = QelMessagesFilter::all();
  Q_EMIT panelChanged();
  if (clearsFilter) Q_EMIT messagesFilterChanged();
}

void QelMapController::setMessagesFilter(QelMessagesFilter filter) {
  if (filter == messagesFilter_) return;
  messagesFilter_ = std::move(filter);
  Q_EMIT messagesFilterChanged();
}

void QelMapController::setHistoryActive(bool active) {
  if (active == isHistoryActive_) return;
  isHistoryActive_ = active;
  Q_EMIT isHistoryActiveChanged();
}

void QelMapController::setLinkToOpen(std::optional<QUrl> link) {
  if (link == linkToOpen_) return;
  linkToOpen_ = std::move(link);
  Q_EMIT linkToOpenChanged();
}

void QelMapController::setCameraRequest(std::optional<CameraRequest> request) {
  // The id takes part in the comparison, so a repeated action with a new id still passes.
  if (request == cameraRequest_) return;
  cameraRequest_ = std::move(request);
  Q_EMIT cameraRequestChanged();
}

void QelMapController::request(CameraAction action) {
  // Unsigned arithmetic wraps, as the numbering should.
  const uint64_t id = cameraRequest_ ? cameraRequest_->id + 1 : 1;
  setCameraRequest(CameraRequest{id, std::move(action)});
}

// Focusing the track that is already selected keeps follow mode, but still posts a new centre
// request.
void QelMapController::focus(const QelTrack& track) {
  setSelectedTrackId(track.sender);
  if (!track.waypoints.empty())
    if (const auto location = track.waypoints.back().location())
      request(CameraAction::center(*location));
}

void QelMapController::setPresented(Panel panel, bool presented) {
  // A late close for a panel that has since been replaced leaves the new one open.
  if (!presented && panel_ == panel) setPanel(std::nullopt);
}
