#pragma once
// The card of one of the maker's other apps: its icon, name and platforms, a "This app" badge on
// the card of the application that shows the list, the short description, and one button per
// action (the first one prominent). A button only calls `perform`; the list decides what that does.
//
// The card shows an icon the cache already holds at once; otherwise it asks the cache once it is
// shown, and keeps its placeholder tile and tint wash when no icon comes. Texts from the service are
// plain text.
//
// Main thread only.

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "nembrel/app_icon_cache.h"
#include "nembrel/our_app_actions.h"
#include "nembrel/promoted_app.h"

class QBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class OurAppIcon;

class OurAppRow : public QWidget {
  Q_OBJECT

 public:
  using Perform = std::function<void(const OurAppAction&)>;

  struct Look {
    QColor tint;
    // Texts and images drawn as neutral shapes (the loading placeholders).
    bool redacted = false;
    // The shared cache when none is given.
    AppIconCache* icons = nullptr;
  };

  // How the buttons are arranged in the width offered: all in one row; the first alone above the
  // others; all stacked.
  enum class Arrangement { oneRow, firstAlone, stacked };

  struct PlatformLine {
    QString visible;     // titles joined by no-break space, middle dot, space
    QString accessible;  // titles joined by ", "
  };

  static constexpr int kInset = 18;
  static constexpr int kSpacing = 14;
  static constexpr int kButtonSpacing = 10;

  OurAppRow(PromotedApp app, bool isThisApp, std::vector<OurAppAction> actions, Perform perform, Look look,
            QWidget* parent = nullptr);

  // The accent of the badge, the buttons and the wash.
  void setTint(const QColor& tint);

  const PromotedApp& app() const { return app_; }
  bool isThisApp() const { return isThisApp_; }
  const std::vector<OurAppAction>& actions() const { return actions_; }
  // The icon loaded by this card, else the one the cache holds for the app's icon address.
  std::optional<AppIcon> currentIcon() const;
  bool isLoadingIcon() const { return loadingIcon_; }

  // The parts, for tests and screenshots.
  QLabel* badge() const { return badge_; }
  const std::vector<QPushButton*>& buttons() const { return buttons_; }
  Arrangement arrangement() const { return arrangement_; }

  // The first arrangement that fits `available` pixels for buttons of these natural widths.
  static Arrangement arrangementFor(int available, const std::vector<int>& widths);
  // The app's codes in the order iPhone, iPad, Mac, Apple TV, Apple Vision Pro, then the rest as
  // listed.
  static QStringList platformCodes(const QStringList& platforms);
  static PlatformLine platformLine(const QStringList& platforms);
  static QString actionHint(const OurAppAction& action);
  // A text size this large stacks the header vertically.
  static bool usesAccessibilityLayout(const QFont& font);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void startIconTask();
  void applyIcon();
  void arrangeButtons(Arrangement arrangement);
  void restyle();
  void styleButtons();
  QColor tint() const;

  PromotedApp app_;
  bool isThisApp_;
  std::vector<OurAppAction> actions_;
  Perform perform_;
  Look look_;
  std::optional<AppIcon> loadedIcon_;
  bool loadingIcon_ = false;

  OurAppIcon* icon_;
  QLabel* name_;
  QLabel* platforms_ = nullptr;
  QLabel* badge_ = nullptr;
  QLabel* description_ = nullptr;
  QWidget* actionsBox_ = nullptr;
  std::vector<QPushButton*> buttons_;
  Arrangement arrangement_ = Arrangement::oneRow;
};
