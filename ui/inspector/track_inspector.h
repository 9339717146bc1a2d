#pragma once
// The track inspector: everything known about one track, as ten pieces top to bottom — the
// emergency banner of an aircraft in an emergency, the header (badge, name, summary, age, close),
// the facts of its kind (metrics, station or radiosonde facts), its position, the origin block
// with the other reports of the same object, the history actions, a drone's operator lines, an
// aircraft's datalink messages, the block of its kind (a station's lines and APRS messages, then
// the foldable details) and the action row (Follow or Show, outside links). A piece with nothing
// to show takes no room. The creator puts the inspector in its own card or panel.
//
// It reads what lies beyond the track through a QelTrackContext: the stored card's context when it
// shows a recorded sighting (`stored`), otherwise the live world's. A stored card never ages: it
// shows clock times instead of ages, no age line, is never drawn quiet, and never asks the history
// how often the track was seen.
//
// The inspector keeps its view state (the show-all switches of the message lists, the opened
// datalink rows) across setTrack() calls, also for another track; only the seen count is read
// again when the sender changes, and an answer that arrives for a sender no longer shown is
// dropped. Texts that age are redrawn on their own clocks while the inspector is on screen: the
// age line and other-report rows every second, the datalink summary every 5 s, message rows every
// 30 s.
//
// Every text from outside (names, comments, status texts, messages) is shown as plain text;
// outside links are https only and go to the creator's onOpenLink. Main thread.

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/date.h"
#include "common/uuid.h"
#include "history/history_sighting.h"
#include "history/qt/history_opener.h"
#include "model/aprs/aprs_message.h"
#include "model/track_snapshot.h"

class QTimer;
class QVBoxLayout;
class QelCapsuleButton;
class QelHistoryCardContext;
class QelInspectorActionRow;
class QelInspectorFacts;
class QelInspectorHeader;
class QelInspectorLines;
class QelInspectorMessageRows;
class QelMapController;
class QelSettings;
class QelSymbolLabel;
class QelTrackContext;
class QelTrackDetails;
class QelWorld;
struct QelDatalinkMessage;

class QelTrackInspector : public QWidget {
  Q_OBJECT

 public:
  // What the creator hands over beside the track, the world and the window's map controller.
  struct Inputs {
    // Opens an outside link (always https).
    std::function<void(const QUrl&)> onOpenLink;
    // The stored sighting's context; null for a live track. Not owned; it must outlive the
    // inspector.
    QelHistoryCardContext* stored = nullptr;
    // The stored card's "Show Whole Path" and "find every sighting" actions; null: not offered.
    std::function<void()> onShowWholePath;
    std::function<void()> onShowSightings;
    // The history opener of the window; none where history cannot be opened.
    std::optional<QelHistoryOpener> showHistory;
  };

  static constexpr int kAgeIntervalMs = 1000;
  static constexpr int kSummaryIntervalMs = 5000;
  static constexpr int kRowsIntervalMs = 30000;

  QelTrackInspector(QelTrackRef track, QelWorld& world, QelMapController& controller, Inputs inputs,
                    QWidget* parent = nullptr);
  ~QelTrackInspector() override;

  // Shows `track`: a newer report of the same sender, or another track (the view state stays).
  void setTrack(QelTrackRef track);
  const QelTrack& track() const { return *track_; }
  const QelTrackRef& trackRef() const { return track_; }
  bool isStored() const { return stored_ != nullptr; }
  QelTrackContext& context() const;
  // The live context's track that has not expired.
  bool isLiveFlag() const;

  // View state.
  bool showsAllMessages() const { return showsAllMessages_; }
  bool showsAllDatalink() const { return showsAllDatalink_; }
  const std::set<QelUuid>& expandedDatalink() const { return expandedDatalink_; }
  const std::optional<QelHistorySeen>& seen() const { return seen_; }

  // Actions.
  void closeInspector();
  void toggleFollow();
  void showOnMap();
  void openMessagesPanel();
  void showOtherReport(const QelTrack& other);
  void openHistory();
  // Hands an https address to onOpenLink; anything else is refused.
  void openLink(const std::string& url);
  // These three change the message lists inside animateListChange.
  void toggleShowsAllMessages();
  void toggleShowsAllDatalink();
  void toggleDatalinkRow(const QelUuid& id);
  // Runs `change`; the message lists grow or shrink on the fold spring, and what lies below them
  // moves with them.
  void animateListChange(const std::function<void()>& change);

  // The clocks (their timers call these while the inspector is on screen).
  void tickAges();
  void tickDatalinkSummary();
  void tickMessageRows();
  QTimer* ageTimer() const { return ageTimer_; }
  QTimer* summaryTimer() const { return summaryTimer_; }
  QTimer* rowsTimer() const { return rowsTimer_; }

  // The pieces.
  QString emergencyBannerText() const;
  QelInspectorHeader* header() const { return header_; }
  // The width the header and the metric rows take with none of their texts cut: the least a
  // card column shows the inspector at, where the window leaves room for it.
  int wholeWidth() const;
  QelInspectorLines* stationLines() const { return stationLines_; }
  QelInspectorMessageRows* datalinkRows() const { return datalinkRows_; }
  QelTrackDetails* details() const { return details_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  class Banner;

  void connectContext();
  void refresh();
  void refreshHeader();
  void refreshFacts();
  void refreshOrigin();
  void refreshHistory();
  void refreshDrone();
  void refreshDatalink();
  void refreshDatalinkRows();
  void refreshKindBlock();
  void refreshActions();
  void startTasks();
  QelDate now() const;
  // An age for a live track, an "HH:mm" clock time for a stored card.
  std::string timeText(QelDate date) const;

  QelWorld& world_;
  QelMapController& controller_;
  QelSettings& settings_;
  Inputs inputs_;
  QelHistoryCardContext* stored_;
  QelTrackRef track_;

  bool showsAllMessages_ = false;
  bool showsAllDatalink_ = false;
  std::set<QelUuid> expandedDatalink_;
  std::optional<QelHistorySeen> seen_;
  // Numbers the seen requests; an answer to an older one is dropped.
  uint64_t seenRequest_ = 0;

  // What the lists and rows show now (the clocks redraw them without reading the context again).
  std::vector<QelTrackRef> others_;
  size_t othersFirstLine_ = 0;
  std::vector<std::shared_ptr<const QelDatalinkMessage>> datalinkMessages_;
  std::vector<QelAprsMessage> aprsMessages_;

  QVBoxLayout* column_;
  Banner* banner_;
  QelInspectorHeader* header_;
  QelInspectorFacts* facts_;
  QelSymbolLabel* position_;
  QelInspectorLines* origin_;
  QelInspectorLines* history_;
  QelInspectorLines* droneLines_;
  QWidget* datalink_;
  QelInspectorFacts* datalinkSummary_;
  QelInspectorMessageRows* datalinkRows_;
  // The sender whose messages the rows show: rows that come for the same one fade in.
  std::optional<std::string> datalinkRowsSender_;
  QelCapsuleButton* messagesButton_;
  QelInspectorLines* datalinkToggle_;
  QelInspectorLines* stationLines_;
  QelInspectorLines* aprsList_;
  QelTrackDetails* details_;
  QelInspectorActionRow* actionRow_;
  QTimer* ageTimer_;
  QTimer* summaryTimer_;
  QTimer* rowsTimer_;
};
