#pragma once
// The content of the Settings window, in two tabs. "General": opening Tolvane at login (its
// autostart entry, so History goes on recording after a restart), whether internet sources may
// use a metered network, automatic update checks and the version. "History": the history
// settings page. The view keeps no state of its own: every control reads and writes what the
// history, the world and the updater own, and follows their changes.
//
// Main thread only.

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QTabWidget;
class QelHistory;
class QelPageColumn;
class QelSwitchToggle;
class QelUpdater;
class QelWorld;

class QelSettingsView : public QWidget {
  Q_OBJECT

 public:
  struct Environment {
    QelUpdater* updater = nullptr;  // null: the shared updater
    // The history settings page of the History tab; null: the tab stays empty.
    std::function<QWidget*()> historySettings;
    // The version and build the About section names; by default the application's version.
    std::optional<QString> shortVersion;
    std::optional<QString> buildVersion;
  };

  QelSettingsView(QelWorld& world, QelHistory& history, Environment environment, QWidget* parent = nullptr);

  // "2.1 (57)": the build in parentheses when it differs from the version; "—" for a missing one.
  static QString versionText(const std::optional<QString>& shortVersion, const std::optional<QString>& build);

  // The login item's switch: registers or unregisters the application's autostart entry; a
  // failure is shown under the switch until a later change succeeds.
  void setOpenAtLogin(bool on);

  QelPageColumn* general() const { return general_; }
  QelSwitchToggle* openAtLoginSwitch() const { return openAtLogin_; }
  QelSwitchToggle* hotspotSwitch() const { return hotspot_; }
  QelSwitchToggle* automaticChecksSwitch() const { return automaticChecks_; }
  QPushButton* checkNowButton() const { return checkNow_; }

  // The sizes the tabs open at with the default font; the window grows past them to what the
  // shown tab's rows need with a larger one (within the screen), and can be resized down to
  // kMinimumSize, where the tab scrolls.
  static constexpr QSize kGeneralSize{540, 430};
  static constexpr QSize kHistorySize{540, 560};
  static constexpr QSize kMinimumSize{460, 320};

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void rebuildGeneral();
  // The window's height at which the shown tab needs no scrolling, as far as the screen allows.
  int fittingWindowHeight() const;
  // Sizes the window to the shown tab: its opening size, made as tall as the rows need.
  void fitWindowToTab();
  // Makes the window taller when the shown tab's rows no longer fit (a row came, the font grew).
  void growWindowToTab();

  QelWorld& world_;
  QelHistory& history_;
  Environment environment_;
  QelUpdater& updater_;
  QTabWidget* tabs_;
  QelPageColumn* general_;
  QelSwitchToggle* openAtLogin_ = nullptr;
  QelSwitchToggle* hotspot_ = nullptr;
  QelSwitchToggle* automaticChecks_ = nullptr;
  QPushButton* checkNow_ = nullptr;
  bool fitted_ = false;
};
