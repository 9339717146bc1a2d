#pragma once
// SIGTERM and SIGINT as a Qt signal on the main thread, so that the application can finish its
// history (last batch, checkpoint, closed file) before it exits at logout or on Ctrl-C, the same
// way it does on its quit command.
//
// The signal handler only writes the signal's number to a non-blocking pipe (all it may safely
// do); a QSocketNotifier on the thread that made the object reads the pipe and emits
// terminationRequested there. The handlers stay installed while the object lives, so a second
// signal during finishing is reported again instead of killing the process halfway; the previous
// handlers come back when the object is destroyed. One object at a time per process.

#include <QtCore/QObject>

#include <csignal>

class QSocketNotifier;

class QelTerminationSignals final : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers. Throws std::system_error when the pipe cannot be made or a handler
  // cannot be installed, std::logic_error while another instance exists.
  explicit QelTerminationSignals(QObject* parent = nullptr);
  ~QelTerminationSignals() override;

  QelTerminationSignals(const QelTerminationSignals&) = delete;
  QelTerminationSignals& operator=(const QelTerminationSignals&) = delete;

 Q_SIGNALS:
  // SIGTERM or SIGINT arrived; emitted on the object's thread, once per signal delivered (signals
  // that arrive together may be reported once).
  void terminationRequested(int signal);

 private:
  void readPipe();

  int readEnd = -1;
  int writeEnd = -1;
  QSocketNotifier* notifier = nullptr;
  struct sigaction previousTerm {};
  struct sigaction previousInt {};
};
