/*
 * Works out which links of a promoted app to offer on a platform and how each is opened: in a
 * store sheet, directly, or as a code to scan. actions goes through the store, TestFlight and
 * website in that order and relies on the URL helpers to find the store's number, switch the
 * scheme or add the "from" value. decodeArtwork is separate and reads untrusted image bytes within
 * fixed limits.
 */
#include "nembrel/our_app_actions.h"

#include <QtCore/QBuffer>
#include <QtCore/QUrlQuery>
#include <QtGui/QImageReader>

// actions looks these words up in app.platforms, so changing one would make apps count as not
// listed for that platform.
QString toString(AppPlatform platform) {
  switch (platform) {
    case AppPlatform::iPhone: return QStringLiteral("ios");
    case AppPlatform::iPad: return QStringLiteral("ipados");
    case AppPlatform::mac: return QStringLiteral("macos");
    case AppPlatform::appleTV: return QStringLiteral("tvos");
    case AppPlatform::vision: return QStringLiteral("visionos");
  }
  return {};
}

// value(0) gives an empty title if the list comes back empty.
QString title(AppPlatform platform) { return PromotedApp::platformTitles({toString(platform)}).value(0); }

namespace OurApps {

std::optional<QString> appStoreID(const QUrl& link) {
  const QStringList parts = link.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
  // Searches from the end, so the last matching part wins: the path "/us/app/name/id123456" gives
  // "123456". A part such as "ideas" also starts with "id" but fails the digit test, and the
  // search goes on.
  for (qsizetype i = parts.size() - 1; i >= 0; --i) {
    const QString& part = parts[i];
    if (!part.startsWith(QLatin1String("id"))) continue;
    const QString digits = part.mid(2);
    if (digits.isEmpty() || digits.size() > 20) continue;
    // Compares against ASCII digits, since QChar::isDigit would also accept digits of other
    // scripts.
    if (std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
      return digits;
  }
  return std::nullopt;
}

QUrl addingFrom(const QUrl& clickLink, const std::optional<QString>& from) {
  if (!from || from->isEmpty() || !clickLink.isValid()) return clickLink;
  QUrlQuery query(clickLink);
  // Removing first leaves a single "from": the query "from=a&x=1" with the value "b" becomes
  // "x=1&from=b".
  query.removeAllQueryItems(QStringLiteral("from"));
  query.addQueryItem(QStringLiteral("from"), *from);
  QUrl result = clickLink;
  result.setQuery(query);
  return result.isValid() ? result : clickLink;
}

// Only https links are switched; any other comes back unchanged, which actions uses to tell
// whether a fallback is needed.
QUrl macAppStoreURL(const QUrl& link) {
  if (link.scheme().toLower() != QLatin1String("https")) return link;
  QUrl result = link;
  result.setScheme(QStringLiteral("macappstore"));
  return result.isValid() ? result : link;
}

QUrl tvAppStoreURL(const QString& appID) {
  return QUrl(QStringLiteral("com.apple.tvappstore://apps.apple.com/app/id") + appID);
}

namespace {

// Prefers the app's click address and adds `from` to that alone; the plain link is used as it is.
// That link is dereferenced unchecked, so callers must pass a destination that has one.
QUrl codeLink(const PromotedApp& app, OurAppDestination destination, const std::optional<QString>& from) {
  if (const auto click = app.clickURL(destination)) return addingFrom(*click, from);
  return *app.link(destination);
}

}  // namespace

std::vector<OurAppAction> actions(const PromotedApp& app, AppPlatform platform, const std::optional<QString>& from) {
  using Kind = OurAppAction::Kind;
  std::vector<OurAppAction> result;
  if (const auto store = app.appStoreURL) {
    // Being listed decides whether the store is offered at all. The exception is Apple TV, where
    // an unlisted app still gets a code to scan.
    const bool listed = app.platforms.contains(toString(platform));
    OurAppAction action{.destination = OurAppDestination::appStore};
    bool made = true;
    if (listed) {
      switch (platform) {
        case AppPlatform::iPhone:
        case AppPlatform::iPad:
          // The store sheet needs a product number; a link without one is opened as an ordinary
          // address.
          if (const auto id = appStoreID(*store)) {
            action.kind = Kind::storeSheet;
            action.productID = *id;
            action.link = *store;
          } else {
            action.kind = Kind::open;
            action.link = *store;
          }
          break;
        case AppPlatform::mac: {
          const QUrl mac = macAppStoreURL(*store);
          action.kind = Kind::open;
          action.link = mac;
          // The https link is kept as a fallback only when the scheme really changed; otherwise it
          // would merely repeat the link.
          if (mac != *store) action.fallback = *store;
          break;
        }
        case AppPlatform::appleTV:
          // The code and the plain address are set in both cases, so openOrShowCode has something
          // to show if the direct link cannot be opened.
          action.code = codeLink(app, OurAppDestination::appStore, from);
          action.url = *store;
          if (const auto id = appStoreID(*store)) {
            action.kind = Kind::openOrShowCode;
            action.link = tvAppStoreURL(*id);
          } else {
            action.kind = Kind::qrCode;
          }
          break;
        case AppPlatform::vision:
          action.kind = Kind::open;
          action.link = *store;
          break;
      }
    } else if (platform == AppPlatform::appleTV) {
      action.kind = Kind::qrCode;
      action.code = codeLink(app, OurAppDestination::appStore, from);
      action.url = *store;
    } else {
      made = false;
    }
    if (made) result.push_back(action);
  }
  // These two do not depend on the listed platforms: each link present yields one action, a code
  // on Apple TV and a direct link elsewhere.
  for (OurAppDestination destination : {OurAppDestination::testFlight, OurAppDestination::website}) {
    const auto link = app.link(destination);
    if (!link) continue;
    OurAppAction action{.destination = destination};
    if (platform == AppPlatform::appleTV) {
      action.kind = Kind::qrCode;
      action.code = codeLink(app, destination, from);
      action.url = *link;
    } else {
      action.kind = Kind::open;
      action.link = *link;
    }
    result.push_back(action);
  }
  return result;
}

QImage decodeArtwork(const QByteArray& bytes) {
  // Empty or oversized data gives a null image, just as a failed read does, so callers need only
  // one check.
  if (bytes.isEmpty() || bytes.size() > kMaxArtworkBytes) return {};
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // A small file may still claim an enormous picture: refuse to allocate for it.
  reader.setAllocationLimit(64);
  // The limit is in megabytes of decoded pixels: 5000 x 5000 at 4 bytes each is about 95 MiB, so
  // read refuses it and returns a null image.
  return reader.read();
}

}  // namespace OurApps
