#pragma once
// The per-window map state that the map and the panels around it share: the selected track, follow
// mode, the open side panel, the messages filter, a link to open and the latest camera request.
// Every window with a map owns one controller; it lives and is used on the GUI thread only.
//
// Each property has its own change signal, and a setter that stores an equal value says nothing:
// views can connect without guarding against echoes. Panels do not move the camera themselves;
// they post a request, which the map view performs once.

#include <QtCore/QObject>
#include <QtCore/QUrl>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "common/location.h"
#include "common/record_fields.h"

struct QelTrack;

// Which datalink messages the messages panel lists: all of them, or those of one aircraft (named
// by its track's sender).
struct QelMessagesFilter {
  std::optional<std::string> aircraftSender;

  static QelMessagesFilter all() { return {}; }
  static QelMessagesFilter aircraft(std::string sender) { return {std::move(sender)}; }
  bool isAll() const { return !aircraftSender; }

  friend bool operator==(const QelMessagesFilter&, const QelMessagesFilter&) = default;
};

class QelMapController : public QObject {
  Q_OBJECT

 public:
  enum class Panel { traffic, weather, messages, layers, sources, settings, ourApps };

  // What a camera request asks of the map view.
  struct CameraAction {
    struct ZoomBy {
      double factor;  // 2 zooms in, 0.5 zooms out
      friend bool operator==(const ZoomBy&, const ZoomBy&) = default;
    };
    struct Center {
      QelLocation location;  // zooms in to at least 150 m per point, never out
      friend bool operator==(const Center&, const Center&) = default;
    };
    struct Show {
      QelLocation location;
      double metersPerPoint;
      friend bool operator==(const Show&, const Show&) = default;
    };
    struct Fit {
      double south, west, north, east;  // degrees
      friend bool operator==(const Fit&, const Fit&) = default;
    };
    struct CenterOnMe {  // zooms in to at least 400 m per point, never out
      friend bool operator==(const CenterOnMe&, const CenterOnMe&) = default;
    };

    std::variant<ZoomBy, Center, Show, Fit, CenterOnMe> value;

    static CameraAction zoom(double factor) { return {ZoomBy{factor}}; }
    static CameraAction center(QelLocation location) { return {Center{location}}; }
    static CameraAction show(QelLocation location, double metersPerPoint) {
      return {Show{location, metersPerPoint}};
    }
    static CameraAction fit(double south, double west, double north, double east) {
      return {Fit{south, west, north, east}};
    }
    static CameraAction centerOnMe() { return {CenterOnMe{}}; }

    // Same case and equal payloads (floating-point comparison).
    friend bool operator==(const CameraAction&, const CameraAction&) = default;
  };

  struct CameraRequest {
    uint64_t id = 0;  // 1 for a controller's first request, then one more each time
    CameraAction action;
    friend bool operator==(const CameraRequest&, const CameraRequest&) = default;
  };

  explicit QelMapController(QObject* parent = nullptr);

  // The panel whose raw value is exactly `text` (case-sensitive), or nothing.
  static std::optional<Panel> panelFromRawValue(std::string_view text);
  static std::string_view rawValue(Panel panel);

  // The selected track, named by its sender (not its id).
  const std::optional<std::string>& selectedTrackId() const { return selectedTrackId_; }
  // A different selection ends follow mode.
  void setSelectedTrackId(std::optional<std::string> sender);

  bool isFollowing() const { return isFollowing_; }
  void setFollowing(bool following);

  std::optional<Panel> panel() const { return panel_; }
  // Leaving the messages panel resets the messages filter to all.
  void setPanel(std::optional<Panel> panel);

  const QelMessagesFilter& messagesFilter() const { return messagesFilter_; }
  void setMessagesFilter(QelMessagesFilter filter);

  bool isHistoryActive() const { return isHistoryActive_; }
  void setHistoryActive(bool active);

  // A link the window should open in its in-app browser.
  const std::optional<QUrl>& linkToOpen() const { return linkToOpen_; }
  void setLinkToOpen(std::optional<QUrl> link);

  const std::optional<CameraRequest>& cameraRequest() const { return cameraRequest_; }
  void setCameraRequest(std::optional<CameraRequest> request);

  // Posts a camera request with the next identifier (wrapping on overflow), so every call
  // notifies, even for the same action twice.
  void request(CameraAction action);

  // Selects the track by its sender and, when its last waypoint has a location, centres on it.
  void focus(const QelTrack& track);

  // The dock's two-way switch for one panel: reads whether it is open; writing false closes it
  // when it is the open one; writing true, or false for a panel that is not open, does nothing.
  bool isPresented(Panel panel) const { return panel_ == panel; }
  void setPresented(Panel panel, bool presented);

 Q_SIGNALS:
  void selectedTrackIdChanged();
  void isFollowingChanged();
  void panelChanged();
  void messagesFilterChanged();
  void isHistoryActiveChanged();
  void linkToOpenChanged();
  void cameraRequestChanged();

 private:
  std::optional<std::string> selectedTrackId_;
  bool isFollowing_ = false;
  std::optional<Panel> panel_;
  QelMessagesFilter messagesFilter_;
  bool isHistoryActive_ = false;
  std::optional<QUrl> linkToOpen_;
  std::optional<CameraRequest> cameraRequest_;
};

template <>
struct QelEnumStrings<QelMapController::Panel> {
  static constexpr std::pair<QelMapController::Panel, std::string_view> values[] = {
      {QelMapController::Panel::traffic, "traffic"},   {QelMapController::Panel::weather, "weather"},
      {QelMapController::Panel::messages, "messages"}, {QelMapController::Panel::layers, "layers"},
      {QelMapController::Panel::sources, "sources"},   {QelMapController::Panel::settings, "settings"},
      {QelMapController::Panel::ourApps, "ourApps"}};
};
