#pragma once
// The controller of history browsing in one window: it owns the replay player, the search model
// and the window's map controller, and holds what the user opened (a sighting with its card, or a
// message). The window's views call its operations; it turns each into player, search, camera and
// card actions.
//
// How a window drives it:
// - start() when the window comes on screen, stop() when it leaves.
// - setVisibleArea() whenever the map's visible area changes.
// - selectTrack() whenever controller()->selectedTrackId() changes (selectedTrackIdChanged).
// - openSighting()/openMessage() from the result rows; searchCounterpart()/showWholePath() from
//   the card's actions; setMode() from the panel's mode switch; takeNavigatorRequest() when the
//   navigator's request changes (give the navigator to setNavigatorRequests() first).
// - Observe mode, card, selectedSighting and selectedMessage through their change signals. The
//   card carries the read data and when it was read; the window wraps it into the inspector's
//   QelHistoryCardContext with the world's location and configured sources.
//
// Stale results: every read's answer is checked against the selection it was made for; only the
// card read is cancelled (by the next card and by stop()), the others are simply ignored when the
// selection moved on. Main thread only.

#include <QtCore/QObject>
#include <QtCore/QTimeZone>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "history/history_card_data.h"
#include "history/history_search.h"
#include "history/qt/replay/history_access.h"
#include "history/qt/replay/history_player.h"
#include "history/qt/replay/history_search_model.h"
#include "map/map_controller.h"

// The card of one stored sighting as read.
struct QelHistorySessionCard {
  QelHistoryCardData data;
  // The history clock when it was read (ms since 1970).
  int64_t now = 0;

  // The first counterpart whose track has exactly this sender.
  const QelHistoryCounterpart* counterpart(const std::string& sender) const;
};

class QelHistorySession : public QObject {
  Q_OBJECT

 public:
  enum class Mode { search, days };

  // A request to list every sighting of one vehicle, as the navigator holds it.
  struct NavigatorRequest {
    std::string identifier;
    QelTrackKind kind = QelTrackKind::aircraft;
  };
  // Takes the navigator's request and clears it there.
  using NavigatorRequests = std::function<std::optional<NavigatorRequest>()>;

  QelHistorySession(QelHistoryAccess& access, QTimeZone timeZone, QObject* parent = nullptr);
  ~QelHistorySession() override;

  QelHistoryPlayer& player() { return *player_; }
  QelHistorySearchModel& search() { return *search_; }
  QelMapController& controller() { return *controller_; }

  Mode mode() const { return mode_; }
  void setMode(Mode mode);
  // Null while no card is shown.
  const std::shared_ptr<const QelHistorySessionCard>& card() const { return card_; }
  const std::optional<int64_t>& selectedSighting() const { return selectedSighting_; }
  const std::optional<int64_t>& selectedMessage() const { return selectedMessage_; }
  bool isStarted() const { return started_; }
  bool isLoadingCard() const { return cardRunning_; }

  void setNavigatorRequests(NavigatorRequests requests) { navigatorRequests_ = std::move(requests); }

  void start();
  void stop();
  void setVisibleArea(const QelHistoryArea& area);
  // `at` none: from a result row (shows the sighting's first time, or its first time in view when
  // In View is on); else the moment to show.
  void openSighting(const QelHistorySighting& sighting, std::optional<int64_t> at = std::nullopt);
  void openMessage(const QelHistoryMessage& message);
  // The map's selection, by the track's sender; none when it was cleared.
  void selectTrack(const std::optional<std::string>& sender);
  void takeNavigatorRequest();
  void searchCounterpart();
  void showWholePath();
  void loadCard(std::optional<int64_t> sightingId);

 Q_SIGNALS:
  void modeChanged();
  void cardChanged();
  void selectedSightingChanged();
  void selectedMessageChanged();

 private:
  void setCard(std::shared_ptr<const QelHistorySessionCard> card);
  void setSelectedSighting(std::optional<int64_t> id);
  void setSelectedMessage(std::optional<int64_t> id);
  void cancelCard();

  QelHistoryAccess& access_;
  QTimeZone timeZone_;
  QelHistoryPlayer* player_;
  QelHistorySearchModel* search_;
  QelMapController* controller_;
  Mode mode_ = Mode::search;
  std::shared_ptr<const QelHistorySessionCard> card_;
  std::optional<int64_t> selectedSighting_;
  std::optional<int64_t> selectedMessage_;
  NavigatorRequests navigatorRequests_;
  bool cardRunning_ = false;
  uint64_t cardGeneration_ = 0;
  bool started_ = false;
};
