#pragma once
// One running copy per user and folders. A start with the same settings and data folders as a
// copy that runs hands over to it (the running copy brings its main window forward) and ends; a
// copy with other folders ($XDG_CONFIG_HOME, $XDG_DATA_HOME) is another copy and runs.
//
// The running copy holds an exclusive flock on "<socket>.lock" in the private runtime folder for
// its whole run (the kernel drops it when the process ends, even after a crash), then listens on
// the application's one socket (AuthCallback::serverName()), where the web sign-in's return link
// arrives too. Of two starts at once exactly one takes the lock; the other waits until the socket
// listens and hands over. The running copy answers each line it reads, so a hand-over counts only
// once it is answered: a copy that is stopped or hung leaves the kernel to queue the line unread,
// and a start that gets no answer while the lock is held says so and ends, never running a second
// copy on the same folders. Without a private runtime folder there is no gate and every start runs.
//
// Main thread only.

#include <QtCore/QObject>
#include <QtCore/QString>

#include <chrono>
#include <optional>

#include "nembrel/browser_session.h"

class QelInstanceGate : public QObject {
  Q_OBJECT

 public:
  enum class Claim {
    running,     // this copy holds the lock and listens
    handedOver,    // another copy runs and was asked to come forward
    notAnswering,  // another copy holds the lock but did not answer
    alone,         // no gate: no private runtime folder, or no lock file could be opened or locked
  };

  // How the lock is taken: ::flock, or a stand-in that fails as a file system without locks does.
  using Flock = int (*)(int fd, int operation);

  // The line a second start sends: the running copy brings its window forward, with the
  // launcher's activation token when the start was given one ("show <token>").
  static QString showLine(const std::optional<QString>& activationToken = std::nullopt);
  // The activation token of a line that arrived, when it is a show line that carries a valid one.
  static std::optional<QString> activationTokenOf(const QString& line);

  explicit QelInstanceGate(std::optional<QString> name = AuthCallback::serverName(), QObject* parent = nullptr,
                           Flock flock = nullptr);
  ~QelInstanceGate() override;
  QelInstanceGate(const QelInstanceGate&) = delete;
  QelInstanceGate& operator=(const QelInstanceGate&) = delete;

  // Takes the lock, or hands showLine(activationToken) to the copy that holds it, waiting at most
  // `patience` for that copy's answer.
  Claim claim(const std::optional<QString>& activationToken = std::nullopt,
              std::chrono::milliseconds patience = std::chrono::seconds(10));

  // What a start that got no answer says on standard error.
  static QString notAnsweringText();

 Q_SIGNALS:
  // Another start asked this copy to come forward (or the browser handed back a link), with the
  // activation token that start was given, if any.
  void showRequested(const std::optional<QString>& activationToken);

 private:
  enum class Lock { taken, held, failed };
  // `held` only when another holder has the lock; `failed` when it could not be opened or locked.
  Lock takeLock();

  std::optional<QString> name_;
  Flock flock_;
  int lockFd_ = -1;
  AuthCallbackServer* server_;
};
