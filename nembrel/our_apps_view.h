#pragma once
// The SDK's list of the maker's other apps (OurAppsView; the application's sheet around it,
// QelOurAppsView, is in our_apps_sheet.h): an adaptive grid of app cards that loads the list when
// it is shown and again on the refresh key, placeholder cards while the first list loads, an empty
// state and an unavailable state with "Try Again", and the QR code sheet when an action asks for
// one. What it shows follows from the promotion model alone:
//
//   visible apps | loading | loaded at | load failed | shown
//   some         | any     | any       | any         | app grid
//   none         | yes     | any       | any         | loading grid
//   none         | no      | none      | no          | loading grid
//   none         | no      | any       | yes         | unavailable state
//   none         | no      | set       | no          | empty state
//
// Links from the service are opened only when they are https or one of the store schemes; any
// other link is refused as the system would refuse it (an open action then tries its fallback, an
// open-or-show-code action shows the code).
//
// Also the two conveniences for host applications: OtherAppsView (the list for the running
// application on a computer) and OtherAppRow (a card without actions).
//
// Main thread only.

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "nembrel/app_icon_cache.h"
#include "nembrel/our_app_actions.h"
#include "nembrel/our_app_row.h"
#include "nembrel/promoted_app.h"
#include "nembrel/qr_code_sheet.h"

class PromoModel;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

struct OurAppsViewOptions {
  // Hands a link to the system and says whether it took it; the desktop's opener when empty.
  std::function<bool(const QUrl&)> openURL{};
  // The shared cache when none is given.
  AppIconCache* icons = nullptr;
  // The accent of the cards; the palette's highlight when invalid.
  QColor tint{};
};

class OurAppsView : public QWidget {
  Q_OBJECT

 public:
  enum class Shown { appGrid, loadingGrid, empty, unavailable };

  using Options = OurAppsViewOptions;

  static constexpr int kMinimumCardWidth = 300;
  static constexpr int kGridSpacing = 16;
  static constexpr int kSideInset = 20;
  static constexpr int kTopBottomInset = 16;
  static constexpr int kCodeSide = 240;
  static constexpr int kPlaceholderCount = 4;

  OurAppsView(PromoModel& model, std::optional<QString> thisBundleID, AppPlatform platform, Options options = {},
              QWidget* parent = nullptr);
  ~OurAppsView() override;

  // "Our Apps", the title a navigation bar around the list shows.
  static QString title();

  PromoModel& model() const { return model_; }
  void setTint(const QColor& tint);
  Shown shown() const;
  static Shown shownFor(bool hasVisibleApps, bool isLoading, bool loadedAtSet, bool loadFailed);
  // The number of card columns the grid uses at this width.
  static int columnCount(int width);

  // The placeholder app of index 0 to 3 and its two actions (never opened).
  static PromotedApp placeholderApp(int index);
  static std::vector<OurAppAction> placeholderActions();

  // The list's action handler: records the tap, opens the link (with its fallback) or shows a code.
  void perform(const OurAppAction& action, const PromotedApp& app);

  const std::optional<ShownCode>& shownCode() const { return shownCode_; }
  // Brings the QR code sheet up for a value (in place when the value has the same id), or takes it
  // down for none.
  void setShownCode(std::optional<ShownCode> code);
  QRCodeSheet* codeSheet() const { return sheet_; }

  // The parts, for tests and screenshots.
  std::vector<OurAppRow*> rows() const;
  int columns() const;
  QWidget* grid() const;
  // The name of the state's symbol: "square.grid.2x2" or "wifi.exclamationmark".
  QString stateSymbol() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refreshView();
  void rebuildGrid(bool placeholders, const std::vector<PromotedApp>& apps);
  bool open(const QUrl& url);

  PromoModel& model_;
  std::optional<QString> thisBundleID_;
  AppPlatform platform_;
  Options options_;
  std::optional<ShownCode> shownCode_;
  QRCodeSheet* sheet_ = nullptr;

  QStackedWidget* pages_;
  QScrollArea* scroll_;
  QWidget* stateView_;
  QWidget* stateSymbol_;
  QLabel* stateTitle_;
  QLabel* stateDescription_;
  QPushButton* tryAgain_;
  // What the grid shows now: placeholders, or these apps.
  std::optional<bool> gridPlaceholders_;
  std::vector<PromotedApp> gridApps_;
};

// The list for the running application on a computer.
class OtherAppsView : public OurAppsView {
  Q_OBJECT

 public:
  explicit OtherAppsView(PromoModel& model, QWidget* parent = nullptr);
};

// One app as a card with no action buttons.
class OtherAppRow : public OurAppRow {
  Q_OBJECT

 public:
  explicit OtherAppRow(PromotedApp app, QWidget* parent = nullptr);
};
