#include "app/instance_gate.h"

#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/activation_token.h"

namespace instance_gate_detail {

Q_LOGGING_CATEGORY(instanceLog, "Tolvane.instance", QtWarningMsg)

}  // namespace instance_gate_detail

QelInstanceGate::QelInstanceGate(std::optional<QString> name, QObject* parent, Flock flock)
    : QObject(parent), name_(std::move(name)), flock_(flock ? flock : ::flock), server_(new AuthCallbackServer(this)) {
  connect(server_, &AuthCallbackServer::linkReceived, this,
          [this](const QString& line) { Q_EMIT showRequested(activationTokenOf(line)); });
}

QString QelInstanceGate::showLine(const std::optional<QString>& activationToken) {
  QString line = QStringLiteral("show");
  if (activationToken && QelActivationToken::isValid(*activationToken)) line += QLatin1Char(' ') + *activationToken;
  return line;
}

std::optional<QString> QelInstanceGate::activationTokenOf(const QString& line) {
  const QString prefix = showLine() + QLatin1Char(' ');
  if (!line.startsWith(prefix)) return std::nullopt;
  QString token = line.mid(prefix.size());
  if (!QelActivationToken::isValid(token)) return std::nullopt;
  return token;
}

QString QelInstanceGate::notAnsweringText() {
  return QStringLiteral("Tolvane is already running for these folders but is not answering; not starting another copy.");
}

QelInstanceGate::~QelInstanceGate() {
  server_->close();
  if (lockFd_ >= 0) ::close(lockFd_);
}

QelInstanceGate::Lock QelInstanceGate::takeLock() {
  if (lockFd_ < 0) {
    const QByteArray path = QFile::encodeName(*name_ + QStringLiteral(".lock"));
    lockFd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) {
      qCWarning(instance_gate_detail::instanceLog) << "could not open the lock beside" << *name_;
      return Lock::failed;
    }
  }
  int locked;
  do locked = flock_(lockFd_, LOCK_EX | LOCK_NB);
  while (locked != 0 && errno == EINTR);
  if (locked == 0) return Lock::taken;
  if (errno == EWOULDBLOCK) return Lock::held;
  // A folder on a file system without locks (ENOLCK) says nothing of another copy: waiting for
  // one that does not run would only refuse the start.
  qCWarning(instance_gate_detail::instanceLog) << "could not lock beside" << *name_ << ":" << std::strerror(errno);
  return Lock::failed;
}

QelInstanceGate::Claim QelInstanceGate::claim(const std::optional<QString>& activationToken,
                                              std::chrono::milliseconds patience) {
  if (!name_) return Claim::alone;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    const Lock lock = takeLock();
    if (lock == Lock::taken) {
      // A socket file a crashed copy left behind is taken over.
      if (!server_->listen(name_)) qCWarning(instance_gate_detail::instanceLog) << "could not listen on" << *name_;
      return Claim::running;
    }
    if (lock == Lock::failed) return Claim::alone;
    // The copy that holds the lock may not listen yet: it is starting at this moment.
    if (AuthCallback::forward(showLine(activationToken), name_, std::chrono::milliseconds(1000)))
      return Claim::handedOver;
    if (std::chrono::steady_clock::now() >= deadline) break;
    QThread::msleep(100);
  }
  // Running beside it would open the same settings and history twice.
  return Claim::notAnswering;
}
