/*
 * Carries the sign-in link over a local socket from the process the browser starts to the one that
 * waits for it. forward() writes the link as a line and waits for the answer; AuthCallbackServer
 * reads the line, answers and emits linkReceived; BrowserSession::open() connects to that signal
 * and passes the link to finish(). A static list of listening servers lets a session borrow the
 * one this process already has. The socket must listen before the browser opens, and a session
 * deletes itself through finish().
 */
#include "nembrel/browser_session.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtGui/QDesktopServices>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "nembrel/nembrel_log.h"

namespace browser_session_detail {

QString schemeOf(const QString& link) {
  const qsizetype colon = link.indexOf(QLatin1Char(':'));
  return colon > 0 ? link.left(colon) : QString();
}

// The servers of this process that listen (main thread only).
std::vector<AuthCallbackServer*>& listening() {
  static std::vector<AuthCallbackServer*> servers;
  return servers;
}

}  // namespace browser_session_detail

namespace AuthCallback {

std::optional<QString> serverName() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (runtime.isEmpty() || !isPrivateFolder(runtime)) return std::nullopt;
  return QDir(runtime).filePath(QStringLiteral("tolvane-") + folderKey());
}

QString folderKey() {
  // The line break keeps the two folders apart: without it "/a" with "/b/c" and "/a/b" with "/c"
  // would give the same key.
  const QString folders = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                          QLatin1Char('\n') + QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return QString::fromLatin1(QCryptographicHash::hash(folders.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

bool isPrivateFolder(const QString& path) {
  struct stat info {};
  // lstat looks at the link itself, so a symbolic link fails the folder test even when its target
  // would pass. Mode 0700 passes and 0750 does not, because its group bits are set.
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

std::optional<QString> linkArgument(const QStringList& arguments, const QString& scheme) {
  for (qsizetype i = 1; i < arguments.size(); ++i)
    if (browser_session_detail::schemeOf(arguments[i]).compare(scheme, Qt::CaseInsensitive) == 0) return arguments[i];
  return std::nullopt;
}

bool forward(const QString& link, const std::optional<QString>& name, std::chrono::milliseconds timeout) {
  const QByteArray line = link.toUtf8() + '\n';
  // The line break counts, so the link itself may have at most 8191 bytes of UTF-8.
  if (!name || line.size() > kMaximumLinkBytes) return false;
  QLocalSocket socket;
  socket.connectToServer(*name);
  if (!socket.waitForConnected(int(timeout.count()))) return false;
  socket.write(line);
  while (socket.bytesToWrite() > 0)
    if (!socket.waitForBytesWritten(int(timeout.count()))) return false;
  // The kernel takes the line even when the process behind the socket is stopped or hung: only
  // its answer says that it read it.
  QByteArray answer;
  while (!answer.contains('\n') && answer.size() <= kAnswer.size()) {
    // Bytes already buffered are read first, since waitForReadyRead waits for new ones; a time-out
    // or a closed connection leaves an answer without its line break, which cannot match.
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(timeout.count()))) break;
    answer += socket.read(kAnswer.size() + 1 - answer.size());
  }
  socket.disconnectFromServer();
  return answer == kAnswer;
}

}  // namespace AuthCallback

AuthCallbackServer::AuthCallbackServer(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        // Peeking leaves an unfinished line in the buffer, so the next readyRead sees it from its
        // start again. The extra byte tells a full buffer from an overlong one: 8192 bytes without
        // a line break may still wait, 8193 are dropped.
        const QByteArray buffered = socket->peek(AuthCallback::kMaximumLinkBytes + 1);
        const qsizetype end = buffered.indexOf('\n');
        if (end < 0) {
          if (buffered.size() > AuthCallback::kMaximumLinkBytes) socket->abort();
          return;
        }
        const QString link = QString::fromUtf8(socket->read(end));
        socket->readAll();
        socket->write(AuthCallback::kAnswer);
        // Into the kernel now: a session that ends on this link closes its server, and the socket
        // with it, before the event loop would write it.
        socket->flush();
        socket->disconnectFromServer();
        // Emitted last, because a receiver may close the server and with it this socket; nothing
        // here may touch the socket afterwards.
        Q_EMIT linkReceived(link);
      });
    }
  });
}

AuthCallbackServer::~AuthCallbackServer() { std::erase(browser_session_detail::listening(), this); }

bool AuthCallbackServer::listen(const std::optional<QString>& name) {
  if (!name) return false;
  // Another live session keeps its name (binding would silently replace its socket file); a file a
  // crashed run left behind is taken over.
  QLocalSocket probe;
  probe.connectToServer(*name);
  if (probe.waitForConnected(200)) return false;
  QLocalServer::removeServer(*name);
  if (!server_->listen(*name)) return false;
  // Entered only after listening has succeeded, so listeningOn() does not offer a session a server
  // that failed to start. The pointer is bare, hence the erasure in both close() and the
  // destructor.
  browser_session_detail::listening().push_back(this);
  return true;
}

void AuthCallbackServer::close() {
  server_->close();
  std::erase(browser_session_detail::listening(), this);
}

AuthCallbackServer* AuthCallbackServer::listeningOn(const QString& name) {
  for (AuthCallbackServer* server : browser_session_detail::listening())
    if (server->fullServerName() == name) return server;
  return nullptr;
}

QString AuthCallbackServer::fullServerName() const { return server_->fullServerName(); }

BrowserSession::BrowserSession(QObject* anchor, QString callbackScheme, std::function<void(Result)> done)
    : anchor_(anchor),
      callbackScheme_(std::move(callbackScheme)),
      done_(std::move(done)),
      server_(new AuthCallbackServer(this)),
      limit_(new QTimer(this)) {}

void BrowserSession::open(QObject* anchor, const QUrl& url, const QString& callbackScheme,
                          std::function<void(Result)> done, Environment environment) {
  if (!environment.openURL) environment.openURL = [](const QUrl& address) { return QDesktopServices::openUrl(address); };
  auto* session = new BrowserSession(anchor, callbackScheme, std::move(done));
  const auto fail = [session] {
    // Deferred to the event loop, so `done` never runs inside open().
    QTimer::singleShot(0, session, [session] { session->finish(SignInError(NembrelError::invalidResponse())); });
  };
  if (anchor && !environment.serverName)
    qCWarning(qelNembrelLog) << "Web sign-in needs a private runtime folder ($XDG_RUNTIME_DIR, mode 0700) for its "
                                "return link";
  if (!anchor || !environment.serverName) return fail();
  // The running application listens on the name already; otherwise the session listens itself.
  AuthCallbackServer* source = AuthCallbackServer::listeningOn(*environment.serverName);
  if (!source) {
    if (!session->server_->listen(environment.serverName)) return fail();
    source = session->server_;
  }
  connect(source, &AuthCallbackServer::linkReceived, session, [session](const QString& link) {
    // Only a link in the application's own scheme ends the session, as a browser sheet would.
    if (browser_session_detail::schemeOf(link).compare(session->callbackScheme_, Qt::CaseInsensitive) != 0) return;
    session->finish(std::optional<QString>(link));
  });
  session->limit_->setSingleShot(true);
  connect(session->limit_, &QTimer::timeout, session, [session] { session->finish(std::optional<QString>()); });
  session->limit_->start(environment.timeLimit);
  if (!environment.openURL(url)) return fail();
}

void BrowserSession::finish(Result result) {
  if (!done_) return;
  // Emptying done_ first makes finish() take effect once: a link, the time limit and a deferred
  // failure may each call it, and later calls return at the check above.
  auto done = std::exchange(done_, {});
  limit_->stop();
  // Closes the session's own server only; a borrowed one keeps listening for the next sign-in.
  server_->close();
  deleteLater();
  // A time-out carries the same variant alternative as a link, only empty, so it raises the window
  // too; errors do not. An anchor destroyed meanwhile is null here, and `done` is still called.
  if (auto* widget = qobject_cast<QWidget*>(anchor_.data());
      widget && std::holds_alternative<std::optional<QString>>(result)) {
    widget->window()->raise();
    widget->window()->activateWindow();
  }
  done(std::move(result));
}
