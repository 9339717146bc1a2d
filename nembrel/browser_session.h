#pragma once
// The web sign-in's browser side on Linux: the authorisation address opens in the system browser,
// and the link the service sends back in the application's own URL scheme reaches this process
// through a desktop entry (MimeType x-scheme-handler/<scheme>, Exec "tolvane %u"): the process the
// browser starts forwards the link over a local socket to the running application and exits.
//
// The socket (QLocalServer) lies in the user's runtime folder ($XDG_RUNTIME_DIR), never under a
// predictable name in the shared /tmp, where another local user could take the name first (and so
// deny sign-in, or be handed the return link with its code). Without a runtime folder that is this
// user's own and closed to everybody else (a real folder, mode 0700), the flow does not start. The
// socket is readable and writable by the current user only. The running application listens on
// it for its whole run (app/instance_gate.h) and a session takes its link from there; without one,
// the session listens only while it waits. It takes one line of at most kMaximumLinkBytes per
// connection, and answers it with kAnswer; anything longer is dropped unanswered.
// Whatever arrives is checked by the sign-in afterwards (scheme, host, this attempt's state), so a
// link another program of the same user sends cannot sign in.
//
// Main thread only.

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <variant>

#include "nembrel/apple_sign_in.h"

class QLocalServer;
class QTimer;

namespace AuthCallback {

inline constexpr qsizetype kMaximumLinkBytes = 8192;
// What the listening application writes back for each line it has read.
inline const QByteArray kAnswer = QByteArrayLiteral("ok\n");

// The socket's path in the runtime folder that $XDG_RUNTIME_DIR names: "tolvane-" and
// folderKey(), so copies with other settings and data folders have sockets of their own; nothing
// when that is unset or not a private folder. The running application listens on it for its whole
// run (app/instance_gate.h): the return link and a second start's request to be shown both
// arrive there.
std::optional<QString> serverName();
// Sixteen hex digits of the SHA-256 of the user's configuration and data folders
// ($XDG_CONFIG_HOME, $XDG_DATA_HOME or their defaults), the settings' and the history's homes.
QString folderKey();
// Whether `path` is a folder (not a link to one) that this user owns and nobody else may enter.
bool isPrivateFolder(const QString& path);
// The first argument that is a link in `scheme` (letter case aside), as written.
std::optional<QString> linkArgument(const QStringList& arguments, const QString& scheme);
// In the process the browser started: hands `link` to the running application. False when there
// is no socket name, no session listens, the link cannot be written or nothing answers it (blocking,
// at most `timeout` for each step).
bool forward(const QString& link, const std::optional<QString>& name = serverName(),
             std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

}  // namespace AuthCallback

// Listens on the user's callback socket and reports each link that arrives.
class AuthCallbackServer : public QObject {
  Q_OBJECT

 public:
  explicit AuthCallbackServer(QObject* parent = nullptr);
  ~AuthCallbackServer() override;

  // False when there is no name, or it is taken by a live server or cannot be listened on.
  bool listen(const std::optional<QString>& name = AuthCallback::serverName());
  void close();
  // The socket's file path while listening.
  QString fullServerName() const;
  // The server of this process that listens on `name`, if any: a sign-in takes its link from
  // there instead of listening itself.
  static AuthCallbackServer* listeningOn(const QString& name);

 Q_SIGNALS:
  void linkReceived(const QString& link);

 private:
  QLocalServer* server_;
};

// What a browser session uses of the system (tests put their own in).
struct BrowserSessionEnvironment {
  std::function<bool(const QUrl&)> openURL;  // default: QDesktopServices::openUrl
  std::optional<QString> serverName = AuthCallback::serverName();  // none: the flow does not start
  std::chrono::milliseconds timeLimit = std::chrono::minutes(10);
};

// One browser sign-in: opens the address and waits for the link back, for at most `timeLimit`
// (the browser cannot tell when the user closed its tab: a session that runs out ends as closed).
class BrowserSession : public QObject {
  Q_OBJECT

 public:
  using Result = std::variant<std::optional<QString>, SignInError>;

  using Environment = BrowserSessionEnvironment;

  // Runs one session anchored to `anchor` (whose window it raises when the link returns, when it is
  // a widget); `done` gets the
  // link, nothing when the session ran out, or NembrelError::invalidResponse when there is no anchor,
  // no private place for the socket, or the browser or the socket cannot be started (the browser
  // is not opened when the socket is not listening). Called once, never before open returns.
  static void open(QObject* anchor, const QUrl& url, const QString& callbackScheme,
                   std::function<void(Result)> done, Environment environment = {});

 private:
  BrowserSession(QObject* anchor, QString callbackScheme, std::function<void(Result)> done);
  void finish(Result result);

  QPointer<QObject> anchor_;
  QString callbackScheme_;
  std::function<void(Result)> done_;
  AuthCallbackServer* server_;
  QTimer* limit_;
};
