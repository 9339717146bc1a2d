#pragma once
// The whole content of the Sources window: a navigation stack whose root lists every configured
// source with its live status (a summary of all of them, one card per receiver box, a row for this
// computer's Remote ID scanner, and the internet sources behind their one master switch), with the
// controls that add, open, edit, switch and remove sources. Pages are pushed for a receiver or an
// internet source; the receiver and internet source editors open as sheets over the window; a
// removal is confirmed first.
//
// The view keeps no copy of the configured sources: everything is read from the world again
// whenever it changes, so the window follows edits made anywhere. Requests to add a source from
// other windows arrive through the navigator and are taken up when the view is shown and at every
// change: the pages are closed and the editor for a new source opens.
//
// Main thread only.

#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/sources_window/source_removal.h"
#include "app/sources_window/sources_context.h"
#include "app/sources_window/sources_navigator.h"
#include "world/world_receivers.h"

class QLabel;
class QMenu;
class QMessageBox;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QelInternetSourceEditor;
class QelPageColumn;
class QelReceiverEditor;
class QelSourcesPage;

class QelSourcesView : public QWidget {
  Q_OBJECT

 public:
  // The internet source whose editor sheet is open; no config for a new one.
  struct QelInternetEditing {
    std::optional<QelNetworkConfig> config;
  };

  // The least size of a window that shows the view.
  static constexpr QSize kMinimumSize{460, 480};

  explicit QelSourcesView(QelSourcesContext context, QelSourcesNavigator* navigator = nullptr,
                          QWidget* parent = nullptr);
  ~QelSourcesView() override;

  // Navigation: the pages above the root list, the top one shown.
  const std::vector<QelSourceRoute>& path() const { return path_; }
  void setPath(std::vector<QelSourceRoute> path);
  void push(const QelSourceRoute& route);
  void goBack();
  // Takes every copy of `route` off the path (a page whose source was removed).
  void removeRoute(const QelSourceRoute& route);
  QelSourcesPage* currentPage() const { return page_; }

  // The sheets. The placeholder receiver opens the editor for a new receiver.
  void editReceiver(const QelReceiver& receiver);
  void editInternetSource(std::optional<QelNetworkConfig> config);
  const std::optional<QelReceiver>& editing() const { return editing_; }
  const std::optional<QelInternetEditing>& editingInternet() const { return editingInternet_; }
  QelReceiverEditor* receiverEditor() const { return receiverEditor_; }
  QelInternetSourceEditor* internetEditor() const { return internetEditor_; }

  void askToRemove(QelSourceRemoval removal);
  const std::optional<QelSourceRemoval>& removing() const { return removing_; }
  QMessageBox* confirmation() const { return confirmation_; }

  // "Switch Off" / "Switch On" of an internet row's menu.
  void switchSource(const QelUuid& id);
  // Takes up the navigator's request, if any.
  void takeRequest();

  // The root list.
  bool showsSummary() const;
  QelPageColumn* root() const { return root_; }
  QToolButton* addButton() const { return add_; }
  // The context menu of a receiver card or an internet row.
  std::unique_ptr<QMenu> receiverMenu(const QelReceiver& receiver);
  std::unique_ptr<QMenu> internetMenu(const QelNetworkConfig& config);

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuildRoot();
  void refreshRoot();
  void showTop();
  void updateBar();
  QelSourcesPage* makePage(const QelSourceRoute& route);

  QWidget* summaryCard();
  QWidget* receiversSection(const std::vector<QelReceiver>& receivers);
  QWidget* receiverCard(const QelReceiver& receiver);
  QWidget* localSection(const QelReceiver& local);
  QWidget* internetSection(const std::vector<QelNetworkConfig>& internet);
  QWidget* internetRow(const QelNetworkConfig& config);

  QelSourcesContext context_;
  QelSourcesNavigator& navigator_;
  std::vector<QelSourceRoute> path_;
  std::optional<QelReceiver> editing_;
  QelReceiverEditor* receiverEditor_ = nullptr;
  std::optional<QelInternetEditing> editingInternet_;
  QelInternetSourceEditor* internetEditor_ = nullptr;
  std::optional<QelSourceRemoval> removing_;
  QMessageBox* confirmation_ = nullptr;

  std::vector<std::function<void()>> updaters_;
  QPushButton* back_;
  QLabel* title_;
  QPushButton* edit_;
  QToolButton* add_;
  QStackedWidget* stack_;
  QelPageColumn* root_;
  QelSourcesPage* page_ = nullptr;
};
