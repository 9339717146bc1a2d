#pragma once
// The map window's Messages panel: the ACARS and VDL2 messages of the live world's datalink store,
// newest first, in a "Live" and an "Earlier" section, narrowed by the link picker, five switches
// in the filter menu, the search field and, when the window asks for it, one aircraft. Each
// message is one row that opens in place; open rows stay open across reloads.
//
// The panel does not watch the store: while it is shown it copies the store once a second (and
// when shown), and every age, section and the header's count are computed from that copy and its
// moment. The filter settings are the user's, shared by every window: "messagesLink",
// "messagesHidePings", "messagesHideLinkFrames", "messagesAircraftOnly", "messagesUnmatchedOnly",
// "messagesFreeTextOnly", and "showFreeTextMessages", which the rows read too.
//
// Main thread only.

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/uuid.h"
#include "model/track_snapshot.h"
#include "ui/messages/messages_list.h"

class QAction;
class QLabel;
class QListView;
class QVBoxLayout;
class QMenu;
class QStackedWidget;
class QTimer;
class QToolButton;
class QelSegmentedPicker;
class QelCapsuleButton;
class QelMapController;
class QelMessageRow;
class QelMessagesModel;
class QelPanelHeader;
class QelSearchField;
class QelSettings;
class QelWorld;

class QelMessagesView : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kLinkKey = "messagesLink";
  static constexpr const char* kHidePingsKey = "messagesHidePings";
  static constexpr const char* kHideLinkFramesKey = "messagesHideLinkFrames";
  static constexpr const char* kAircraftOnlyKey = "messagesAircraftOnly";
  static constexpr const char* kUnmatchedOnlyKey = "messagesUnmatchedOnly";
  static constexpr const char* kFreeTextOnlyKey = "messagesFreeTextOnly";
  static constexpr int kRefreshMilliseconds = 1000;
  static constexpr int kRowInsetX = 16;
  static constexpr int kRowInsetY = 6;

  // The switches of the filter menu, in menu order.
  enum class Switch { aircraftOnly, hidePings, hideLinkFrames, unmatchedOnly, freeTextOnly, showFreeText };

  QelMessagesView(QelWorld& world, QelMapController& controller, QWidget* parent = nullptr);
  ~QelMessagesView() override;

  // One copy of the store and of the current time, then the list, header and empty state anew.
  void reload();
  // The filters as the settings, the search field and the window's aircraft filter set them.
  QelMessagesList::Filters filters() const;
  QelMessagesList::Entries visibleMessages() const;
  const QelMessagesList& list() const { return list_; }
  QString subtitle() const;
  bool hasActiveFilters() const;

  // Actions.
  void toggleExpanded(const QelUuid& id);
  void showAircraft(const QelTrack& track);
  void openLink(const QUrl& url);
  void close();
  void showAll();

  // The parts, for the window and for tests.
  QelPanelHeader* header() const { return header_; }
  QAction* switchAction(Switch which) const { return switches_[size_t(which)]; }
  // All, ACARS and VDL2, in the order of LinkFilter.
  QListView* listView() const;
  QelMessagesModel* model() const { return model_; }
  // The empty state's label and description, shown in place of the list.
  bool showsEmptyState() const;
  QString emptyStateTitle() const;
  QString emptyStateDescription() const;
  // An open row's widget, or null.
  QelMessageRow* openRow(const QelUuid& id) const;
  bool isExpanded(const QelUuid& id) const { return expanded_.contains(id); }
  // The filter symbol's name: filled while a switch differs from its default.
  std::string filterSymbol() const;

  // 400 wide, or as wide as the header, the whole search placeholder and the link picker need.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return QSize(320, 360); }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  class ListView;
  class Delegate;

  void buildFilterMenu();
  void applyFilters();
  void refreshAircraftBar();
  void refreshFilterButton();
  void refreshEmptyState();
  void placeOpenRows();
  QelTrackRef trackFor(const QelDatalinkMessage& message) const;
  QelMessageRow* makeRow(const QelMessagesList::Entry& entry);
  QelSettings& settings() const;

  QelWorld& world_;
  QelMapController& controller_;
  QelMessagesList list_;
  std::unordered_set<QelUuid> expanded_;
  // Free-text messages whose text the user asked to see, for as long as the panel lives.
  std::unordered_set<QelUuid> revealed_;
  std::unordered_map<QelUuid, QPointer<QelMessageRow>> openRows_;

  QelPanelHeader* header_;
  QVBoxLayout* top_ = nullptr;
  QWidget* aircraftBar_;
  QLabel* aircraftIcon_;
  QLabel* aircraftLabel_;
  QelCapsuleButton* showAll_;
  QelSearchField* search_;
  QToolButton* filterButton_;
  QMenu* filterMenu_;
  std::array<QAction*, 6> switches_{};
  QelSegmentedPicker* linkPicker_;
  QStackedWidget* stack_;
  ListView* listView_;
  QelMessagesModel* model_;
  Delegate* delegate_;
  QWidget* empty_;
  QLabel* emptySymbol_;
  QLabel* emptyTitle_;
  QLabel* emptyDescription_;
  QTimer* timer_;
};
