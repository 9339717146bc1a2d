#pragma once
// The application: made once at start-up, it installs the delegate that guards every way out,
// opens the first main window and opens the other windows on request: main map windows (several
// may be open), and the single History, Sources and Settings windows (opening one that is open
// brings it forward). Every window shares the one world. Each main window carries the menus:
// "New Window", "Settings…", "Sources…", "Quit Tolvane" and "History" (Ctrl+Y).
//
// Main thread only.

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <cstdint>
#include <memory>
#include <optional>

#include "model/track_kind.h"
#include "ui/main_window/map_root_view.h"

class QApplication;
class QMainWindow;
class QWidget;
class QelApplicationDelegate;
class QelMainWindow;
class QelWorld;

class VostrekandilApp : public QObject {
  Q_OBJECT

 public:
  struct Options {
    QelWorld* world = nullptr;                         // null: QelWorld::shared()
    QelApplicationDelegate* delegate = nullptr;        // null: a delegate of its own, installed
    bool opensMainWindow = true;
    bool withTerminationSignals = true;
  };

  // A History window request: which track's sightings to search.
  struct HistoryRequest {
    uint64_t id = 0;  // one more for every request
    QString identifier;
    QelTrackKind kind = QelTrackKind::aircraft;
  };

  static constexpr int kHistoryMinimumWidth = 720;
  static constexpr int kHistoryMinimumHeight = 520;

  explicit VostrekandilApp(QApplication& application, Options options);
  explicit VostrekandilApp(QApplication& application) : VostrekandilApp(application, Options{}) {}
  ~VostrekandilApp() override;

  QelWorld& world() const { return *world_; }
  QelApplicationDelegate& delegate() const { return *delegate_; }

  QelMainWindow* openMainWindow();
  QWidget* openHistoryWindow();
  QWidget* openSourcesWindow();
  QWidget* openSettingsWindow();
  QWidget* historyWindow() const { return history_; }
  QWidget* sourcesWindow() const { return sources_; }
  QWidget* settingsWindow() const { return settings_; }

  // The latest requests, kept for the History and Sources windows.
  const std::optional<HistoryRequest>& historyRequest() const { return historyRequest_; }
  const std::optional<QelMapRootView::SourcesRequest>& sourcesRequest() const { return sourcesRequest_; }
  void requestHistory(const QString& identifier, QelTrackKind kind);
  void requestSources(QelMapRootView::SourcesRequest request);

 private:
  void addMenus(QMainWindow& window);
  void addQuitShortcut(QWidget& window);
  QWidget* openSingle(QPointer<QWidget>& slot, const std::function<QWidget*()>& make);

  QelWorld* world_;
  QelApplicationDelegate* delegate_;
  std::unique_ptr<QelApplicationDelegate> ownDelegate_;
  QPointer<QWidget> history_;
  QPointer<QWidget> sources_;
  QPointer<QWidget> settings_;
  std::optional<HistoryRequest> historyRequest_;
  std::optional<QelMapRootView::SourcesRequest> sourcesRequest_;
};

// The process's entry: the application with its organisation and name, run until it quits.
int qelRunApplication(int argc, char** argv);
