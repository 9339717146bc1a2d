// The web sign-in's link checks (written text, not a parser's normalised form) and the browser side:
// the link forwarded by a second process over a real local socket, restricted to this user.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <unistd.h>

#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "nembrel/apple_web_sign_in.h"
#include "nembrel/browser_session.h"
#include "tests/nembrel/nembrel_fixtures.h"
#include "tests/support/qt_application.h"

namespace {

using namespace std::chrono_literals;
using AppleWebSignIn::CallbackOutcome;

// The browser's process forwards the link and waits for the answer: here a thread of its own,
// while this thread's events let the server read and answer.
bool forwardFromAnotherProcess(const QString& link, const std::optional<QString>& name = AuthCallback::serverName(),
                               std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) {
  // std::launch::async matters: a deferred task would run only inside get(), so the loop below
  // would never see it ready. Capturing by reference is sound because this function does not
  // return before the task has finished.
  auto forwarded = std::async(std::launch::async, [&] { return AuthCallback::forward(link, name, timeout); });
  // Waiting with get() alone would block the thread the server lives on. It could neither read the
  // link nor answer, and forward() would not get its reply.
  while (forwarded.wait_for(0ms) != std::future_status::ready)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return forwarded.get();
}

const QString kWebState = QStringLiteral("STATE");
// Forty-three characters is the length the link table below accepts; 42 and 44 are refused.
const QString kWebTicket(43, QLatin1Char('a'));

// For the address part, the scheme may be written in any letter case, but the host must be exactly
// `callback`, with no path, port, user or fragment, not even a bare `/` or `#`. The state must
// match and appear once, and that holds for a cancelled answer too: with another state it is
// refused.
TEST(AppleWebSignIn, CallbackLinks) {
  using Kind = CallbackOutcome::Kind;
  const QString good = "com.vomri.tolvane://callback?state=STATE&ticket=" + kWebTicket;
  struct Case {
    QString link;
    Kind kind;
  };
  const QString ticket42(42, 'a'), ticket44(44, 'a');
  // With 42 letters before them, `=`, `%2B` and `%C3%A9` would each make 43 characters once
  // decoded, so the length alone would not refuse them; the kind of character does. `-` and `_`
  // pass. As for `error`, the value `cancelled` wins over a ticket, another value or an empty one
  // refuses the link, and a bare `error` without `=` is passed over and the ticket taken.
  const Case cases[] = {
      {good, Kind::ticket},
      {"COM.Vomri.Tolvane://callback?state=STATE&ticket=" + kWebTicket, Kind::ticket},
      {"other://callback?state=STATE&ticket=" + kWebTicket, Kind::refused},
      {"com.vomri.tolvane://Callback?state=STATE&ticket=" + kWebTicket, Kind::refused},
      {"com.vomri.tolvane://callback/?state=STATE&ticket=" + kWebTicket, Kind::refused},
      {"com.vomri.tolvane://callback:80?state=STATE&ticket=" + kWebTicket, Kind::refused},
      {"com.vomri.tolvane://user@callback?state=STATE&ticket=" + kWebTicket, Kind::refused},
      {good + "#", Kind::refused},
      {"com.vomri.tolvane://callback", Kind::refused},
      {"com.vomri.tolvane://callback?", Kind::refused},
      {"com.vomri.tolvane://callback?state=OTHER&ticket=" + kWebTicket, Kind::refused},
      {"com.vomri.tolvane://callback?ticket=" + kWebTicket, Kind::refused},
      {"com.vomri.tolvane://callback?state=OTHER&error=cancelled", Kind::refused},
      {"com.vomri.tolvane://callback?state=STATE&state=STATE&ticket=" + kWebTicket, Kind::refused},
      {"com.vomri.tolvane://callback?state=STATE&ticket=" + ticket42, Kind::refused},
      {"com.vomri.tolvane://callback?state=STATE&ticket=" + ticket44, Kind::refused},
      {"com.vomri.tolvane://callback?state=STATE&ticket=" + QString(42, 'a') + "=", Kind::refused},
      {"com.vomri.tolvane://callback?state=STATE&ticket=" + QString(42, 'a') + "%2B", Kind::refused},
      {"com.vomri.tolvane://callback?state=STATE&ticket=" + QString(42, 'a') + "%C3%A9", Kind::refused},
      {"com.vomri.tolvane://callback?state=STATE&ticket=" + QString(41, 'a') + "-_", Kind::ticket},
      {"com.vomri.tolvane://callback?state=STATE&error=cancelled&ticket=" + kWebTicket, Kind::cancelled},
      {"com.vomri.tolvane://callback?state=STATE&error=denied&ticket=" + kWebTicket, Kind::refused},
      {"com.vomri.tolvane://callback?state=STATE&error=&ticket=" + kWebTicket, Kind::refused},
      {"com.vomri.tolvane://callback?state=STATE&error&ticket=" + kWebTicket, Kind::ticket},
  };
  for (const Case& c : cases) {
    const auto outcome = AppleWebSignIn::callbackTicket(c.link, QStringLiteral("com.vomri.tolvane"), kWebState);
    EXPECT_EQ(outcome.kind, c.kind) << c.link.toStdString();
    // The ticket is looked at only for accepted links. The row ending in `-_` has 41 + 2
    // characters, so it gives 43 as well.
    if (c.kind == Kind::ticket) {
      EXPECT_EQ(outcome.ticket.size(), 43) << c.link.toStdString();
    }
  }
}

// The part before the query is compared as written. An upper-case scheme or host and the explicit
// port 443 would mean the same address to a URL parser, and they are refused all the same.
TEST(AppleWebSignIn, AuthorizationAddresses) {
  const QString base = QStringLiteral("https://appleid.apple.com/auth/authorize?");
  struct Case {
    QString url;
    bool valid;
  };
  // Other fields may stand around the two required ones, as in the second row. `state` and `nonce`
  // must carry the expected values, and a second `state` is refused even when it repeats the right
  // one.
  const Case cases[] = {
      {base + "state=STATE&nonce=HASH", true},
      {base + "client_id=x&state=STATE&nonce=HASH&response_mode=form_post", true},
      {"http://appleid.apple.com/auth/authorize?state=STATE&nonce=HASH", false},
      {"HTTPS://appleid.apple.com/auth/authorize?state=STATE&nonce=HASH", false},
      {"https://APPLEID.apple.com/auth/authorize?state=STATE&nonce=HASH", false},
      {"https://appleid.apple.com.evil.example/auth/authorize?state=STATE&nonce=HASH", false},
      {"https://appleid.apple.com/auth/authorize/?state=STATE&nonce=HASH", false},
      {"https://appleid.apple.com:443/auth/authorize?state=STATE&nonce=HASH", false},
      {"https://u:p@appleid.apple.com/auth/authorize?state=STATE&nonce=HASH", false},
      {base + "state=STATE&nonce=HASH#x", false},
      {base + "state=STATE", false},
      {base + "state=STATE&nonce=OTHER", false},
      {base + "state=STATE&nonce=HASH&state=STATE", false},
      {"https://appleid.apple.com/auth/authorize", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AppleWebSignIn::validateAuthorizationURL(c.url, kWebState, QStringLiteral("HASH")), c.valid)
        << c.url.toStdString();
}

// The whole line is compared, so a value that slipped in would fail the test. The field names keep
// the order of the link and are joined by a comma without a space.
TEST(AppleWebSignIn, TheRefusedLinkLineNamesFieldsButNoValues) {
  EXPECT_EQ(AppleWebSignIn::refusedLinkLine("com.vomri.tolvane://Callback/x?state=SECRET&ticket=SECRET"),
            "Web Apple sign-in returned a link this app refuses: scheme com.vomri.tolvane, host Callback, path present, "
            "fields state,ticket");
  // Without a query the line ends in `fields ` and the space after it, which belongs to the
  // expected text.
  EXPECT_EQ(AppleWebSignIn::refusedLinkLine("com.vomri.tolvane://callback"),
            "Web Apple sign-in returned a link this app refuses: scheme com.vomri.tolvane, host callback, path empty, "
            "fields ");
  // Text without a scheme gives `none` for scheme and host. The path counts as empty here,
  // although a URL parser would take the word itself for a path.
  EXPECT_EQ(AppleWebSignIn::refusedLinkLine("nothing"),
            "Web Apple sign-in returned a link this app refuses: scheme none, host none, path empty, fields ");
}

// Each test gets a fresh instance and with it a runtime folder and socket name of its own, so no
// session or result carries over from one test to another. The session callbacks write into the
// members at the end.
class BrowserSessionTest : public ::testing::Test {
 protected:
  // Sockets, timers and event processing need an application object. Members are built before this
  // body runs, so one that needs the application cannot be initialised in its declaration.
  BrowserSessionTest() { qelEnsureTestApplication(); }

  BrowserSession::Environment environment(bool opens = true) {
    BrowserSession::Environment e;
    e.openURL = [this, opens](const QUrl& url) {
      opened = url;
      return opens;
    };
    // Makes the session listen in the fixture's folder and not where the environment of the test
    // run points.
    e.serverName = name;
    return e;
  }
  bool waitForResult() { return nembrel_fixtures::waitFor(result); }

  QTemporaryDir runtime;  // the user's runtime folder: QTemporaryDir makes it 0700
  // Declared after `runtime` because members are initialised in order and the path is built from
  // that folder. With XDG_RUNTIME_DIR set to it, serverName() gives this same name.
  QString name = runtime.filePath(QStringLiteral("tolvane-") + AuthCallback::folderKey());
  QObject anchor;  // stands for the window
  // Empty means that the browser was never asked, which the tests of refused starts check.
  std::optional<QUrl> opened;
  // Empty until the callback has run. Then it holds either a SignInError or an optional link,
  // where an empty optional means the session closed without one.
  std::optional<BrowserSession::Result> result;
};

// One session stays open through all the deliveries that must not end it, and only then gets the
// real link. The order matters, since the accepted link closes the socket the others need.
TEST_F(BrowserSessionTest, TheForwardedLinkEndsTheSessionAndTheSocketIsThisUsersOnly) {
  const QUrl address(QStringLiteral("https://appleid.apple.com/auth/authorize?state=S&nonce=N"));
  BrowserSession::open(&anchor, address, QStringLiteral("com.vomri.tolvane"),
                       [&](BrowserSession::Result r) { result = std::move(r); }, environment());
  // No wait is needed: the browser is asked before open() returns, while the result comes later
  // through the event loop.
  EXPECT_EQ(opened, address);

  // The socket file allows nobody but its owner.
  AuthCallbackServer probe;
  EXPECT_FALSE(probe.listen(name)) << "a live session's name is not taken over";

  // A link of another scheme, and one too long, change nothing.
  EXPECT_TRUE(forwardFromAnotherProcess(QStringLiteral("https://example.org/"), name));
  // The true just above means that the listener answered, not that the session took the link. Here
  // the text is exactly kMaximumLinkBytes long and already fails, so the longest link that gets
  // through is shorter than that constant.
  EXPECT_FALSE(forwardFromAnotherProcess(QString(AuthCallback::kMaximumLinkBytes, 'x'), name));
  {
    // Writes to the socket directly and not through forward(), so that the server's own handling
    // of too much data is tested, with 10 bytes over the limit. The end of the block closes the
    // connection before the real link is sent.
    QLocalSocket flood;
    flood.connectToServer(name);
    ASSERT_TRUE(flood.waitForConnected(1000));
    flood.write(QByteArray(AuthCallback::kMaximumLinkBytes + 10, 'x'));
    flood.waitForBytesWritten(1000);
    // Gives the server time to read the bytes; without it the missing result below would prove
    // nothing.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  EXPECT_FALSE(result);

  const QString link = QStringLiteral("com.vomri.tolvane://callback?state=S&ticket=") + kWebTicket;
  ASSERT_TRUE(forwardFromAnotherProcess(link, name));
  ASSERT_TRUE(waitForResult());
  // Asserted first because std::get throws when the variant holds the other alternative.
  ASSERT_TRUE(std::holds_alternative<std::optional<QString>>(*result));
  // The session hands the link back whole. Checking its state and ticket is left to
  // callbackTicket.
  EXPECT_EQ(std::get<std::optional<QString>>(*result), link);
  // The session has ended: nobody listens any more.
  EXPECT_FALSE(forwardFromAnotherProcess(link, name, 200ms));
}

// The running application listens on the one socket for its whole run: a sign-in takes its link
// from there, and the socket stays when the session ends.
TEST_F(BrowserSessionTest, TakesTheLinkFromTheApplicationsOwnSocket) {
  // Listening before open() is the point of this test. The name is then in use, and a second
  // listen() on a live name fails, so the session has to get its link from this server.
  AuthCallbackServer application;
  ASSERT_TRUE(application.listen(name));
  QStringList heard;
  QObject::connect(&application, &AuthCallbackServer::linkReceived, [&](const QString& line) { heard << line; });
  BrowserSession::open(&anchor, QUrl(QStringLiteral("https://appleid.apple.com/auth/authorize")),
                       QStringLiteral("com.vomri.tolvane"), [&](BrowserSession::Result r) { result = std::move(r); },
                       environment());
  EXPECT_TRUE(opened);
  const QString link = QStringLiteral("com.vomri.tolvane://callback?state=S&ticket=") + kWebTicket;
  ASSERT_TRUE(forwardFromAnotherProcess(link, name));
  ASSERT_TRUE(waitForResult());
  ASSERT_TRUE(std::holds_alternative<std::optional<QString>>(*result));
  EXPECT_EQ(std::get<std::optional<QString>>(*result), link);
  // The application hears the link too, once: the session neither swallows it nor causes a second
  // delivery.
  EXPECT_EQ(heard, QStringList{link});
  EXPECT_TRUE(forwardFromAnotherProcess(QStringLiteral("show"), name)) << "the application still listens";
}

TEST_F(BrowserSessionTest, ListensOnlyForTheOwner) {
  AuthCallbackServer server;
  ASSERT_TRUE(server.listen(name));
  // On Unix the full server name is the path of the socket file, so its permissions can be read
  // like those of any file.
  const QFileInfo socket(server.fullServerName());
  ASSERT_TRUE(socket.exists());
  // A single shared bit between the permissions and this mask makes the expression true and fails
  // the test. The execute bits are not looked at.
  EXPECT_FALSE(socket.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
}

// Three ends without a link. A missing anchor and a browser that fails to open are errors; the
// time limit is not, and gives an empty optional.
TEST_F(BrowserSessionTest, NoAnchorABrowserThatWillNotOpenAndTheTimeLimit) {
  const QUrl address(QStringLiteral("https://appleid.apple.com/auth/authorize"));
  // The missing anchor is noticed before the browser is asked, so `opened` stays empty although
  // the opener would succeed. The failure is known at once, yet it is delivered through the event
  // loop, so a caller is not called back from inside open().
  BrowserSession::open(nullptr, address, QStringLiteral("x"), [&](BrowserSession::Result r) { result = r; }, environment());
  EXPECT_FALSE(result) << "never before open returns";
  ASSERT_TRUE(waitForResult());
  EXPECT_EQ(std::get<SignInError>(*result), SignInError(NembrelError::invalidResponse()));
  EXPECT_FALSE(opened);

  // Without the reset, the wait would find the earlier result and the check would compare that
  // one.
  result.reset();
  BrowserSession::open(&anchor, address, QStringLiteral("x"), [&](BrowserSession::Result r) { result = r; },
                       environment(false));
  ASSERT_TRUE(waitForResult());
  EXPECT_EQ(std::get<SignInError>(*result), SignInError(NembrelError::invalidResponse()));

  result.reset();
  auto e = environment();
  // The browser opens here and no link is sent, so only the limit can end the session.
  e.timeLimit = 1ms;
  BrowserSession::open(&anchor, address, QStringLiteral("x"), [&](BrowserSession::Result r) { result = r; }, e);
  ASSERT_TRUE(waitForResult());
  EXPECT_EQ(std::get<std::optional<QString>>(*result), std::nullopt) << "ran out: closed without returning";
}

// XDG_RUNTIME_DIR as a test sets it, and as it was again afterwards.
class RuntimeVariable {
 public:
  // The members are initialised before the body runs, so the old value is read before set()
  // changes it. `had_` is needed beside `old_` because qgetenv returns an empty array both for an
  // unset variable and for an empty one.
  explicit RuntimeVariable(const std::optional<QString>& value) : old_(qgetenv("XDG_RUNTIME_DIR")), had_(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
    set(value);
  }
  // Being a destructor, this also runs when a failed ASSERT leaves the test early, so later tests
  // find the variable as it was.
  ~RuntimeVariable() { had_ ? qputenv("XDG_RUNTIME_DIR", old_) : qunsetenv("XDG_RUNTIME_DIR"); }
  void set(const std::optional<QString>& value) {
    // No value removes the variable, while an empty string sets it to empty. The cases below use
    // both.
    value ? qputenv("XDG_RUNTIME_DIR", QFile::encodeName(*value)) : qunsetenv("XDG_RUNTIME_DIR");
  }

 private:
  const QByteArray old_;
  const bool had_;
};

TEST_F(BrowserSessionTest, TheSocketLivesOnlyInAPrivateRuntimeFolder) {
  RuntimeVariable variable(runtime.path());
  // The accepted case comes first, so that the refusals below can be put down to the folder.
  EXPECT_EQ(AuthCallback::serverName(), name);

  QTemporaryDir shared;
  // This is mode 0755: others may read and enter but not write, and the folder is still refused.
  QFile::setPermissions(shared.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                           QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
  const QString link = shared.filePath(QStringLiteral("link"));
  // The link points to the very folder accepted above, so nothing but the link itself can be the
  // reason for refusal.
  ASSERT_TRUE(QFile::link(runtime.path(), link));
  QTemporaryDir foreign;
  // Only root can give a folder away, so this case is left out in an ordinary run, and && keeps
  // chown from being tried there. The folder keeps the private mode of QTemporaryDir; its owner is
  // what differs.
  const bool canGiveAway = ::getuid() == 0 && ::chown(QFile::encodeName(foreign.path()).constData(), 65534, 65534) == 0;
  struct Case {
    const char* name;
    std::optional<QString> folder;
  };
  std::vector<Case> cases = {{"unset", std::nullopt},
                             {"empty", QString()},
                             {"missing", runtime.filePath(QStringLiteral("gone"))},
                             {"open to others", shared.path()},
                             {"a link to a private folder", link},
                             {"a file", name + QStringLiteral(".txt")}};
  if (canGiveAway) cases.push_back({"another user's", foreign.path()});
  // Made after the table that names it but before the loop that needs it. It lies in the private
  // folder, so its being a file is all that is wrong.
  QFile file(name + QStringLiteral(".txt"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  for (const auto& c : cases) {
    variable.set(c.folder);
    EXPECT_EQ(AuthCallback::serverName(), std::nullopt) << c.name;
    // The flow does not start: no browser, no socket, the failure reported.
    auto e = environment();
    // environment() has filled in the fixture's working name. It is replaced by what serverName()
    // finds for this folder, which is no name at all.
    e.serverName = AuthCallback::serverName();
    result.reset();
    opened.reset();
    BrowserSession::open(&anchor, QUrl(QStringLiteral("https://appleid.apple.com/auth/authorize")),
                         QStringLiteral("x"), [&](BrowserSession::Result r) { result = r; }, e);
    ASSERT_TRUE(waitForResult()) << c.name;
    EXPECT_EQ(std::get<SignInError>(*result), SignInError(NembrelError::invalidResponse())) << c.name;
    EXPECT_FALSE(opened) << c.name;
    // The name is left to the default argument, which is evaluated at each call and so follows the
    // folder of the current case.
    EXPECT_FALSE(forwardFromAnotherProcess(QStringLiteral("x://callback"))) << c.name;
  }
}

TEST_F(BrowserSessionTest, AnotherUserSquattingTheSharedNamesNeitherBlocksNorReceivesTheLink) {
  RuntimeVariable variable(runtime.path());
  // What another local user could take first in the shared /tmp: the old predictable name, and
  // the new name there.
  std::vector<std::unique_ptr<QLocalServer>> squatters;
  int squatted = 0;
  for (const QString& taken : {QStringLiteral("tolvane-auth-callback-%1").arg(::getuid()),
                               QStringLiteral("tolvane-auth-callback")}) {
    // Held by pointer because a QLocalServer can be neither copied nor moved. The vector keeps
    // both listening until the test ends.
    auto squatter = std::make_unique<QLocalServer>();
    const QString path = QDir(QDir::tempPath()).filePath(taken);
    // A socket file left behind by a run that was cut short would make listen() fail.
    QLocalServer::removeServer(path);
    ASSERT_TRUE(squatter->listen(path));
    QObject::connect(squatter.get(), &QLocalServer::newConnection, [&squatted] { ++squatted; });
    squatters.push_back(std::move(squatter));
  }

  auto e = environment();
  // Taken from the variable set above, as is the default name in the forwarding call, so both
  // sides meet at the same socket.
  e.serverName = AuthCallback::serverName();
  BrowserSession::open(&anchor, QUrl(QStringLiteral("https://appleid.apple.com/auth/authorize")),
                       QStringLiteral("com.vomri.tolvane"), [&](BrowserSession::Result r) { result = r; }, e);
  EXPECT_TRUE(opened) << "the squatters do not deny sign-in";
  const QString link = QStringLiteral("com.vomri.tolvane://callback?state=S&ticket=") + kWebTicket;
  ASSERT_TRUE(forwardFromAnotherProcess(link));  // as the process the browser starts does
  ASSERT_TRUE(waitForResult());
  EXPECT_EQ(std::get<std::optional<QString>>(*result), link);
  // A connection to a squatter would be announced only through the event loop, so events are run
  // before the count is read.
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(squatted, 0) << "the link with its code went to the session only";
}

// The link is found after unrelated arguments and returned in its own spelling, upper case
// included, although the scheme is given in lower case. An `https` link is no match.
TEST(AuthCallback, TheLinkArgumentInTheCallbackScheme) {
  const QStringList arguments{"tolvane", "--x", "COM.VOMRI.TOLVANE://callback?state=S"};
  EXPECT_EQ(AuthCallback::linkArgument(arguments, QStringLiteral("com.vomri.tolvane")), arguments[2]);
  EXPECT_EQ(AuthCallback::linkArgument({"tolvane", "https://x"}, QStringLiteral("com.vomri.tolvane")), std::nullopt);
  EXPECT_EQ(AuthCallback::linkArgument({"com.vomri.tolvane://callback"}, QStringLiteral("com.vomri.tolvane")),
            std::nullopt)
      << "the program's own name is not an argument";
}

}  // namespace
