#pragma once
// The application must not quit while the history still holds reports in memory or an open file.
// Every way out of the application is a quit request to this delegate: the Quit command, the last
// window closing, any QApplication::quit() (the desktop session's logout included, which Qt turns
// into a quit event) and SIGTERM/SIGINT. The first request starts the quit sequence — shut the
// world down, which ends by finishing the history (last batch, checkpoint, closed file) — and only
// then exits the event loop; later requests find it running and start nothing. The main thread
// stays free while the sequence waits: the history finishes on its own queues.
//
// Main thread only.

#include <QtCore/QObject>

#include <functional>
#include <memory>

class QGuiApplication;
class QelTerminationSignals;

class QelApplicationDelegate : public QObject {
  Q_OBJECT

 public:
  // What the quit sequence calls; the defaults act on the shared world, history and application.
  struct Environment {
    // Shuts the world down and calls its argument when done.
    std::function<void(std::function<void()>)> terminateWorld;
    // Finishes the history and calls its argument when done (at once when the world already
    // finished it).
    std::function<void(std::function<void()>)> finishHistory;
    // Leaves the event loop with a code.
    std::function<void(int)> exit;
  };

  enum class TerminateReply { terminateLater };

  explicit QelApplicationDelegate(Environment environment = {}, QObject* parent = nullptr);
  ~QelApplicationDelegate() override;

  // Routes the application's quit events, its last window closing and the termination signals to
  // applicationShouldTerminate(). `withSignals` false leaves SIGTERM/SIGINT alone (tests).
  void install(QGuiApplication& application, bool withSignals = true);

  // A quit request: starts the quit sequence unless it runs already. Always answers
  // terminate-later; the application exits when the sequence ends.
  TerminateReply applicationShouldTerminate();
  bool isTerminating() const { return terminationStarted_; }
  bool hasTerminated() const { return terminated_; }

 Q_SIGNALS:
  void terminationStarted();
  void terminationFinished();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void finish();

  Environment environment_;
  std::unique_ptr<QelTerminationSignals> signals_;
  bool terminationStarted_ = false;
  bool finishing_ = false;
  bool terminated_ = false;
};
