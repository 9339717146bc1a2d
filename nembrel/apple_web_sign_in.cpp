/*
 * Checks the two links of a web sign-in by cutting the text by hand and comparing the pieces.
 * split() makes the parts, uniqueItems() turns their query into a list without repeated names, and
 * valueOf() looks one up; both checks take this path and differ in the parts they demand. QUrl
 * only confirms that the whole text parses, because its own getters would hide differences such as
 * the host's letter case. refusedLinkLine() reuses the split for the log but accepts repeated
 * names.
 */
#include "nembrel/apple_web_sign_in.h"

#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace apple_web_sign_in_detail {

struct QueryItem {
  QString name;                  // as written
  std::optional<QString> value;  // decoded; absent without "="
};

// A link split as written: "scheme://[user[:password]@]host[:port]path[?query][#fragment]".
struct LinkParts {
  // Stays false on each early return of split(), where other fields may be partly filled;
  // uniqueItems() then gives nothing and both checks refuse.
  bool valid = false;  // the whole text parses as a URL, with an authority
  QString scheme;
  bool hasUserInfo = false;
  QString host;
  bool hasPort = false;
  QString path;
  std::optional<QString> query;
  bool hasFragment = false;
};

LinkParts split(const QString& text) {
  LinkParts parts;
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  if (colon <= 0) return parts;
  parts.scheme = text.left(colon);
  QString rest = text.mid(colon + 1);
  if (const qsizetype hash = rest.indexOf(QLatin1Char('#')); hash >= 0) {
    parts.hasFragment = true;
    rest.truncate(hash);
  }
  if (const qsizetype question = rest.indexOf(QLatin1Char('?')); question >= 0) {
    parts.query = rest.mid(question + 1);
    rest.truncate(question);
  }
  if (!rest.startsWith(QLatin1String("//"))) return parts;
  rest.remove(0, 2);
  const qsizetype slash = rest.indexOf(QLatin1Char('/'));
  QString authority = slash >= 0 ? rest.left(slash) : rest;
  parts.path = slash >= 0 ? rest.mid(slash) : QString();
  if (const qsizetype at = authority.lastIndexOf(QLatin1Char('@')); at >= 0) {
    parts.hasUserInfo = true;
    authority.remove(0, at + 1);
  }
  // A closing ']' marks a bare IPv6 address whose colons are no port: "[::1]" keeps its text,
  // "[::1]:80" loses ":80", and "host:" counts as having a port though it is empty.
  if (const qsizetype portColon = authority.lastIndexOf(QLatin1Char(':')); portColon >= 0 && !authority.endsWith(QLatin1Char(']'))) {
    parts.hasPort = true;
    authority.truncate(portColon);
  }
  parts.host = authority;
  parts.valid = QUrl(text, QUrl::StrictMode).isValid();
  return parts;
}

std::vector<QueryItem> queryItems(const QString& query) {
  std::vector<QueryItem> items;
  if (query.isEmpty()) return items;
  for (const QString& piece : query.split(QLatin1Char('&'))) {
    const qsizetype equals = piece.indexOf(QLatin1Char('='));
    QueryItem item{equals >= 0 ? piece.left(equals) : piece, std::nullopt};
    // "state=" has an empty value and "state" has none; a plus sign stays a plus, as only %XX is
    // decoded.
    if (equals >= 0) item.value = QUrl::fromPercentEncoding(piece.mid(equals + 1).toUtf8());
    items.push_back(std::move(item));
  }
  return items;
}

// The items of a query that has at least one item and no name twice.
std::optional<std::vector<QueryItem>> uniqueItems(const LinkParts& parts) {
  if (!parts.valid || !parts.query) return std::nullopt;
  auto items = queryItems(*parts.query);
  if (items.empty()) return std::nullopt;
  // Names are compared decoded, so "state=a&st%61te=b" counts as a repeat and the whole query is
  // refused.
  std::set<QString> names;
  for (const auto& item : items)
    if (!names.insert(QUrl::fromPercentEncoding(item.name.toUtf8())).second) return std::nullopt;
  return items;
}

std::optional<QString> valueOf(const std::vector<QueryItem>& items, const char* name) {
  for (const auto& item : items)
    if (QUrl::fromPercentEncoding(item.name.toUtf8()) == QLatin1String(name)) return item.value;
  return std::nullopt;
}

bool isTicket(const QString& text) {
  if (text.size() != 43) return false;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace apple_web_sign_in_detail

namespace AppleWebSignIn {

using namespace apple_web_sign_in_detail;

bool validateAuthorizationURL(const QString& url, const QString& state, const QString& nonceHash) {
  const LinkParts parts = split(url);
  if (parts.scheme != QLatin1String("https")) return false;
  if (parts.host != QLatin1String(kAuthorizationHost)) return false;
  if (parts.path != QLatin1String(kAuthorizationPath)) return false;
  if (parts.hasUserInfo || parts.hasPort || parts.hasFragment) return false;
  const auto items = uniqueItems(parts);
  if (!items) return false;
  return valueOf(*items, "state") == state && valueOf(*items, "nonce") == nonceHash;
}

CallbackOutcome callbackTicket(const QString& link, const QString& callbackScheme, const QString& state) {
  const CallbackOutcome refused{CallbackOutcome::Kind::refused};
  const LinkParts parts = split(link);
  if (parts.scheme.isEmpty() || parts.scheme.toLower() != callbackScheme.toLower()) return refused;
  if (parts.host != QLatin1String("callback") || !parts.path.isEmpty()) return refused;
  if (parts.hasUserInfo || parts.hasPort || parts.hasFragment) return refused;
  const auto items = uniqueItems(parts);
  if (!items || valueOf(*items, "state") != state) return refused;
  // The state has matched by now, so a cancellation carrying another attempt's state was refused
  // above. An error value other than "cancelled" refuses the link even when it has a ticket too.
  if (const auto error = valueOf(*items, "error")) {
    if (*error == QLatin1String("cancelled")) return {CallbackOutcome::Kind::cancelled};
    return refused;
  }
  const auto ticket = valueOf(*items, "ticket");
  if (!ticket || !isTicket(*ticket)) return refused;
  return {CallbackOutcome::Kind::ticket, *ticket};
}

QString refusedLinkLine(const QString& link) {
  const LinkParts parts = split(link);
  QStringList names;
  if (parts.valid && parts.query)
    for (const auto& item : queryItems(*parts.query)) names << item.name;
  const auto orNone = [](const QString& text) { return text.isEmpty() ? QStringLiteral("none") : text; };
  // The scheme and host may belong to a link that did not parse, so they are encoded: a line break
  // becomes %0A and cannot split the log line. '%' is left alone in the host so that its own
  // escapes are not encoded twice.
  return QStringLiteral("Web Apple sign-in returned a link this app refuses: scheme ") +
         orNone(QString::fromUtf8(QUrl::toPercentEncoding(parts.scheme, "+-."))) +
         QStringLiteral(", host ") + orNone(QString::fromUtf8(QUrl::toPercentEncoding(parts.host, "%:[]"))) +
         QStringLiteral(", path ") + (parts.path.isEmpty() ? QStringLiteral("empty") : QStringLiteral("present")) +
         QStringLiteral(", fields ") + names.join(QLatin1Char(','));
}

}  // namespace AppleWebSignIn
