#pragma once
// The application: made once at start-up, it installs the delegate that guards every way out and
// what the history renders and decodes recorded events with, opens the first main window and
// opens the other windows on request: main map windows (several may be open), and the single
// History, Sources and Settings windows (opening one that is open brings it forward). Every window
// shares the one world. Every window carries its own menu bar from the one factory
// (app/menu_bar_factory.h), bound to that window's map controller.
//
// Main thread only.

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/menu_focused_values.h"
#include "history/qt/history_navigator.h"
#include "model/track_kind.h"
#include "ui/main_window/map_root_view.h"

class QApplication;
class QMenu;
class QWidget;
class QelApplicationDelegate;
class QelMenuBarFactory;
class QelMainWindow;
class QelNembrel;
class QelWorld;

class VostrekandilApp : public QObject {
  Q_OBJECT

 public:
  struct Options {
    QelWorld* world = nullptr;                         // null: QelWorld::shared()
    QelApplicationDelegate* delegate = nullptr;        // null: a delegate of its own, installed
    bool opensMainWindow = true;
    bool withTerminationSignals = true;
    QelNembrel* nembrel = nullptr;                     // null: QelNembrel::shared(), started here
  };

  static constexpr int kHistoryMinimumWidth = 720;
  static constexpr int kHistoryMinimumHeight = 520;

  explicit VostrekandilApp(QApplication& application, Options options);
  explicit VostrekandilApp(QApplication& application) : VostrekandilApp(application, Options{}) {}
  ~VostrekandilApp() override;

  QelWorld& world() const { return *world_; }
  QelApplicationDelegate& delegate() const { return *delegate_; }
  QelNembrel& nembrel() const { return *nembrel_; }

  QelMainWindow* openMainWindow();
  // Another start of the application handed over: the main window used last comes forward (one
  // opens when none is left), restored when it was minimised.
  void showMainWindow(const std::optional<QString>& activationToken = std::nullopt);
  QWidget* openHistoryWindow();
  // Sources and Settings are transient for the window they were opened from (`from`, or any of
  // its widgets): the main window or the History window; the main window used last when none is
  // given. The window manager keeps them above it, and they close with it.
  QWidget* openSourcesWindow(QWidget* from = nullptr);
  QWidget* openSettingsWindow(QWidget* from = nullptr);
  // "About Tolvane" with the data credits; one at a time.
  QWidget* openAboutWindow();
  QWidget* historyWindow() const { return history_; }
  QWidget* sourcesWindow() const { return sources_; }
  QWidget* settingsWindow() const { return settings_; }
  QWidget* aboutWindow() const { return about_; }
  const QelMenuBarFactory& menuBarFactory() const { return *menus_; }

  // The latest requests, kept for the History and Sources windows.
  // The request pending with the history navigator (taken by the History window's session).
  const std::optional<QelHistoryNavigator::Request>& historyRequest() const;
  const std::optional<QelMapRootView::SourcesRequest>& sourcesRequest() const { return sourcesRequest_; }
  void requestHistory(const QString& identifier, QelTrackKind kind);
  void requestSources(QelMapRootView::SourcesRequest request, QWidget* from = nullptr);

 Q_SIGNALS:
  // showMainWindow() brought `window` forward, with the activation token it was given.
  void mainWindowShown(QWidget* window, const std::optional<QString>& activationToken);

 private:
  QWidget* openSingle(QPointer<QWidget>& slot, const std::function<QWidget*(QWidget* owner)>& make,
                     QelMenuFocusedValues::Window kind, QWidget* owner = nullptr);
  // The window that owns a Sources or Settings window opened from `from`.
  QWidget* ownerFor(QWidget* from) const;
  // Keeps where each open window is, for the next start.
  void saveWindowPlaces() const;
  void hideWindowsForQuit() const;
  // What a History window publishes to its menus.
  QelMenuFocusedValues historyFocusedValues(QWidget& window) const;
  // The application menu's update items ("Check for Updates…"), right after "About Tolvane".
  void addUpdateCommands(QMenu& applicationMenu, QWidget& window);
  // The map window's dock, with the window's and the application's commands, and the window's
  // other-apps sheet.
  void installDock(QelMapRootView& root);

  QelWorld* world_;
  QelApplicationDelegate* delegate_;
  QelNembrel* nembrel_;
  std::unique_ptr<QelApplicationDelegate> ownDelegate_;
  std::unique_ptr<QelMenuBarFactory> menus_;
  QPointer<QWidget> history_;
  QPointer<QWidget> sources_;
  QPointer<QWidget> settings_;
  QPointer<QWidget> about_;
  // The main windows it opened; a closed one is deleted and reads null.
  std::vector<QPointer<QWidget>> mainWindows_;
  std::optional<QelMapRootView::SourcesRequest> sourcesRequest_;
};

// The process's entry: the application with its organisation and name, run until it quits; or,
// when a copy with the same folders runs, a hand-over to it (app/instance_gate.h) and 0. `running`
// (tests) is called once the application exists, before its event loop runs.
int qelRunApplication(int argc, char** argv, const std::function<void(VostrekandilApp&)>& running = {});
