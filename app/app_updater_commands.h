#pragma once
// The two update items of the application menu, on the shared updater (or another one, in tests):
//   "Check for Updates…": checkNow(); enabled while a check may start, and after a failed start
//     (when it leads to the failure alert).
//   "Check for Updates Automatically": a check-mark item showing automaticallyChecks(); choosing it
//     asks for the other value; disabled after a failed start. Before a start it shows off and
//     choosing it changes nothing.
// Both follow every change the updater publishes. Place them right after the About item.
//
// Main thread only.

#include <QtCore/QObject>

class QAction;
class QMenu;
class QelUpdater;

class QelUpdateCommands : public QObject {
  Q_OBJECT

 public:
  explicit QelUpdateCommands(QelUpdater& updater, QObject* parent = nullptr);

  QAction* checkForUpdatesAction() const { return check_; }
  QAction* automaticallyChecksAction() const { return automatic_; }

  // Inserts both items before `before` (null: at the end).
  void addTo(QMenu& menu, QAction* before = nullptr);

 private:
  void sync();

  QelUpdater& updater_;
  QAction* check_;
  QAction* automatic_;
};
