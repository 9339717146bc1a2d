// The web sign-in's link checks (written text, not a parser's normalised form) and the browser side:
// the link forwarded by a second process over a real local socket, restricted to this user.

#include <gtest/gtest.h>

#include <QtCore/QFileInfo>
#include <QtCore/QUuid>
#include <QtNetwork/QLocalSocket>

#include "nembrel/apple_web_sign_in.h"
#include "nembrel/browser_session.h"
#include "tests/nembrel/nembrel_fixtures.h"
#include "tests/support/qt_application.h"

namespace {

using namespace std::chrono_literals;
using AppleWebSignIn::CallbackOutcome;

const QString kWebState = QStringLiteral("STATE");
const QString kWebTicket(43, QLatin1Char('a'));

TEST(AppleWebSignIn, CallbackLinks) {
  using Kind = CallbackOutcome::Kind;
  const QString good = "com.vomri.tolvane://callback?state=STATE&ticket=" + kWebTicket;
  struct Case {
    QString link;
    Kind kind;
  };
  const QString ticket42(42, 'a'), ticket44(44, 'a');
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
    if (c.kind == Kind::ticket) {
      EXPECT_EQ(outcome.ticket.size(), 43) << c.link.toStdString();
    }
  }
}

TEST(AppleWebSignIn, AuthorizationAddresses) {
  const QString base = QStringLiteral("https://appleid.apple.com/auth/authorize?");
  struct Case {
    QString url;
    bool valid;
  };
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

TEST(AppleWebSignIn, TheRefusedLinkLineNamesFieldsButNoValues) {
  EXPECT_EQ(AppleWebSignIn::refusedLinkLine("com.vomri.tolvane://Callback/x?state=SECRET&ticket=SECRET"),
            "Web Apple sign-in returned a link this app refuses: scheme com.vomri.tolvane, host Callback, path present, "
            "fields state,ticket");
  EXPECT_EQ(AppleWebSignIn::refusedLinkLine("com.vomri.tolvane://callback"),
            "Web Apple sign-in returned a link this app refuses: scheme com.vomri.tolvane, host callback, path empty, "
            "fields ");
  EXPECT_EQ(AppleWebSignIn::refusedLinkLine("nothing"),
            "Web Apple sign-in returned a link this app refuses: scheme none, host none, path empty, fields ");
}

class BrowserSessionTest : public ::testing::Test {
 protected:
  BrowserSessionTest() { qelEnsureTestApplication(); }

  BrowserSession::Environment environment(bool opens = true) {
    BrowserSession::Environment e;
    e.openURL = [this, opens](const QUrl& url) {
      opened = url;
      return opens;
    };
    e.serverName = name;
    return e;
  }
  bool waitForResult() { return nembrel_fixtures::waitFor(result); }

  QString name = QStringLiteral("tolvane-test-") + QUuid::createUuid().toString(QUuid::Id128);
  QObject anchor;  // stands for the window
  std::optional<QUrl> opened;
  std::optional<BrowserSession::Result> result;
};

TEST_F(BrowserSessionTest, TheForwardedLinkEndsTheSessionAndTheSocketIsThisUsersOnly) {
  const QUrl address(QStringLiteral("https://appleid.apple.com/auth/authorize?state=S&nonce=N"));
  BrowserSession::open(&anchor, address, QStringLiteral("com.vomri.tolvane"),
                       [&](BrowserSession::Result r) { result = std::move(r); }, environment());
  EXPECT_EQ(opened, address);

  // The socket file allows nobody but its owner.
  AuthCallbackServer probe;
  EXPECT_FALSE(probe.listen(name)) << "a live session's name is not taken over";

  // A link of another scheme, and one too long, change nothing.
  EXPECT_TRUE(AuthCallback::forward(QStringLiteral("https://example.org/"), name));
  EXPECT_FALSE(AuthCallback::forward(QString(AuthCallback::kMaximumLinkBytes, 'x'), name));
  {
    QLocalSocket flood;
    flood.connectToServer(name);
    ASSERT_TRUE(flood.waitForConnected(1000));
    flood.write(QByteArray(AuthCallback::kMaximumLinkBytes + 10, 'x'));
    flood.waitForBytesWritten(1000);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  EXPECT_FALSE(result);

  const QString link = QStringLiteral("com.vomri.tolvane://callback?state=S&ticket=") + kWebTicket;
  ASSERT_TRUE(AuthCallback::forward(link, name));
  ASSERT_TRUE(waitForResult());
  ASSERT_TRUE(std::holds_alternative<std::optional<QString>>(*result));
  EXPECT_EQ(std::get<std::optional<QString>>(*result), link);
  // The session has ended: nobody listens any more.
  EXPECT_FALSE(AuthCallback::forward(link, name, 200ms));
}

TEST_F(BrowserSessionTest, ListensOnlyForTheOwner) {
  AuthCallbackServer server;
  ASSERT_TRUE(server.listen(name));
  const QFileInfo socket(server.fullServerName());
  ASSERT_TRUE(socket.exists());
  EXPECT_FALSE(socket.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
}

TEST_F(BrowserSessionTest, NoAnchorABrowserThatWillNotOpenAndTheTimeLimit) {
  const QUrl address(QStringLiteral("https://appleid.apple.com/auth/authorize"));
  BrowserSession::open(nullptr, address, QStringLiteral("x"), [&](BrowserSession::Result r) { result = r; }, environment());
  EXPECT_FALSE(result) << "never before open returns";
  ASSERT_TRUE(waitForResult());
  EXPECT_EQ(std::get<SignInError>(*result), SignInError(NembrelError::invalidResponse()));
  EXPECT_FALSE(opened);

  result.reset();
  BrowserSession::open(&anchor, address, QStringLiteral("x"), [&](BrowserSession::Result r) { result = r; },
                       environment(false));
  ASSERT_TRUE(waitForResult());
  EXPECT_EQ(std::get<SignInError>(*result), SignInError(NembrelError::invalidResponse()));

  result.reset();
  auto e = environment();
  e.timeLimit = 1ms;
  BrowserSession::open(&anchor, address, QStringLiteral("x"), [&](BrowserSession::Result r) { result = r; }, e);
  ASSERT_TRUE(waitForResult());
  EXPECT_EQ(std::get<std::optional<QString>>(*result), std::nullopt) << "ran out: closed without returning";
}

TEST(AuthCallback, TheLinkArgumentInTheCallbackScheme) {
  const QStringList arguments{"tolvane", "--x", "COM.VOMRI.TOLVANE://callback?state=S"};
  EXPECT_EQ(AuthCallback::linkArgument(arguments, QStringLiteral("com.vomri.tolvane")), arguments[2]);
  EXPECT_EQ(AuthCallback::linkArgument({"tolvane", "https://x"}, QStringLiteral("com.vomri.tolvane")), std::nullopt);
  EXPECT_EQ(AuthCallback::linkArgument({"com.vomri.tolvane://callback"}, QStringLiteral("com.vomri.tolvane")),
            std::nullopt)
      << "the program's own name is not an argument";
}

}  // namespace
