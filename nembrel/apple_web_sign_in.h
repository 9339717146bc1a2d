#pragma once
// The two link checks of the web sign-in: the authorisation address the service hands back (it must
// be exactly the sign-in provider's form and carry this attempt's state and nonce hash), and the
// link that comes back through the application's own scheme (host "callback", this attempt's state,
// and a ticket, or the error "cancelled").
//
// Both work on the text as written: letter case, percent-encoding and empty parts count, so nothing
// a URL parser would normalise slips through. Neither link may carry a user, a password, a port or a
// fragment, nor repeat a query item. No state; any thread.

#include <QtCore/QString>

namespace AppleWebSignIn {

// The sign-in provider's authorisation host, compared exactly.
inline constexpr char kAuthorizationHost[] = "appleid.apple.com";
inline constexpr char kAuthorizationPath[] = "/auth/authorize";

bool validateAuthorizationURL(const QString& url, const QString& state, const QString& nonceHash);

struct CallbackOutcome {
  enum class Kind { ticket, cancelled, refused };
  Kind kind = Kind::refused;
  QString ticket{};
};
CallbackOutcome callbackTicket(const QString& link, const QString& callbackScheme, const QString& state);

// The log line of a refused link: its scheme, host, whether it has a path, and its query item
// names; never a value or the path itself.
QString refusedLinkLine(const QString& link);

}  // namespace AppleWebSignIn
