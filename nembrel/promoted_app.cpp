/*
 * Turns JSON entries into PromotedApp values and back, and answers small questions about them: a
 * destination's names and links, whether an app is the running one, which links may be opened.
 * Reading is strict from the single field up to the whole list; artwork that is not https is
 * dropped without failing its app. Writing uses the same keys and leaves unset optional fields
 * out, so the list PromoModel stores in its cache can be read back at the next start.
 */
#include "nembrel/promoted_app.h"

#include "nembrel/json_fields.h"

// The switch has no default, so a compiler can warn when a destination is added without a name
// here; the return after it serves only a value outside the enumeration.
QString toString(OurAppDestination destination) {
  switch (destination) {
    case OurAppDestination::appStore: return QStringLiteral("appstore");
    case OurAppDestination::testFlight: return QStringLiteral("testflight");
    case OurAppDestination::website: return QStringLiteral("website");
  }
  return {};
}

QString title(OurAppDestination destination) {
  switch (destination) {
    case OurAppDestination::appStore: return QStringLiteral("App Store");
    case OurAppDestination::testFlight: return QStringLiteral("TestFlight");
    case OurAppDestination::website: return QStringLiteral("Website");
  }
  return {};
}

std::optional<QUrl> PromotedApp::link(OurAppDestination destination) const {
  switch (destination) {
    case OurAppDestination::appStore: return appStoreURL;
    case OurAppDestination::testFlight: return testflightURL;
    case OurAppDestination::website: return websiteURL;
  }
  return std::nullopt;
}

std::optional<QUrl> PromotedApp::clickURL(OurAppDestination destination) const {
  switch (destination) {
    case OurAppDestination::appStore: return appStoreClickURL;
    case OurAppDestination::testFlight: return testflightClickURL;
    case OurAppDestination::website: return websiteClickURL;
  }
  return std::nullopt;
}

// The store comes first, then TestFlight, then the website; the last is returned even when unset,
// so an app without links gives none.
std::optional<QUrl> PromotedApp::firstLink() const {
  if (appStoreURL) return appStoreURL;
  if (testflightURL) return testflightURL;
  return websiteURL;
}

bool PromotedApp::matchesBundleID(const std::optional<QString>& other) const {
  // An unknown or empty identifier matches nothing. Without the test for empty, a host that has no
  // bundle ID could match an app whose own is an empty string.
  return other && !other->isEmpty() && bundleID && *bundleID == *other;
}

QStringList PromotedApp::platformTitles(const QStringList& codes) {
  QStringList titles;
  // Order and repeats are kept, and an unknown code stands for itself: "ios", "linux" gives
  // "iPhone", "linux".
  for (const QString& code : codes) {
    if (code == QLatin1String("ios")) titles << QStringLiteral("iPhone");
    else if (code == QLatin1String("ipados")) titles << QStringLiteral("iPad");
    else if (code == QLatin1String("macos")) titles << QStringLiteral("Mac");
    else if (code == QLatin1String("tvos")) titles << QStringLiteral("Apple TV");
    else if (code == QLatin1String("visionos")) titles << QStringLiteral("Apple Vision Pro");
    else if (code == QLatin1String("watchos")) titles << QStringLiteral("Apple Watch");
    else titles << code;
  }
  return titles;
}

namespace {

// Absent or null: absent; a string that is a URL reference: that URL; anything else fails.
bool optionalURL(const QelJsonValue& object, const char* key, std::optional<QUrl>& out) {
  std::optional<QString> text;
  if (!nembrel_json::optionalString(object, key, text)) return false;
  out.reset();
  if (!text) return true;
  // Strict mode refuses a malformed address instead of mending it, so one with a bare space fails
  // the entry.
  const QUrl url(*text, QUrl::StrictMode);
  if (!url.isValid()) return false;
  out = url;
  return true;
}

// Artwork is fetched by the app itself: only https addresses are kept.
void keepOnlyHttps(std::optional<QUrl>& url) {
  // Only the address goes, the app stays: an http icon leaves it without an icon. Links are not
  // filtered here; OurAppsView checks their schemes with isOpenableLink when one is opened.
  if (url && url->scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) url.reset();
}

}  // namespace

std::optional<PromotedApp> PromotedApp::fromJson(const QelJsonValue& json) {
  using namespace nembrel_json;
  if (!json.isObject()) return std::nullopt;
  auto id = requiredString(json, "id");
  auto project = requiredString(json, "project");
  auto name = requiredString(json, "name");
  auto shortDescription = requiredString(json, "shortDescription");
  const QelJsonValue* platforms = json.find("platforms");
  if (!id || !project || !name || !shortDescription || !platforms || !platforms->isArray()) return std::nullopt;
  // Filled by position, so the order must match the struct's fields; the values left empty here
  // are set by name below.
  PromotedApp app{*id, *project, *name, *shortDescription, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
  for (const QelJsonValue& code : platforms->elements()) {
    if (!code.isString()) return std::nullopt;
    app.platforms << text(code);
  }
  if (!optionalURL(json, "iconURL", app.iconURL) || !optionalURL(json, "headerURL", app.headerURL) ||
      !optionalURL(json, "appStoreURL", app.appStoreURL) || !optionalURL(json, "testflightURL", app.testflightURL) ||
      !optionalURL(json, "websiteURL", app.websiteURL) || !optionalString(json, "bundleID", app.bundleID) ||
      !optionalURL(json, "appStoreClickURL", app.appStoreClickURL) ||
      !optionalURL(json, "testflightClickURL", app.testflightClickURL) ||
      !optionalURL(json, "websiteClickURL", app.websiteClickURL))
    return std::nullopt;
  keepOnlyHttps(app.iconURL);
  keepOnlyHttps(app.headerURL);
  return app;
}

QelJsonValue PromotedApp::toJson() const {
  using nembrel_json::string;
  std::vector<QelJsonValue> codes;
  for (const QString& code : platforms) codes.push_back(string(code));
  std::vector<QelJsonValue::Member> members{{"id", string(id)},
                                            {"project", string(project)},
                                            {"name", string(name)},
                                            {"shortDescription", string(shortDescription)},
                                            {"platforms", QelJsonValue::array(std::move(codes))}};
  auto url = [&](const char* key, const std::optional<QUrl>& value) {
    // Full encoding matters for reading back: a space is written as %20, where the plain form
    // could hold a bare space that the strict parsing in optionalURL refuses.
    if (value) members.push_back({key, string(value->toString(QUrl::FullyEncoded))});
  };
  url("iconURL", iconURL);
  url("headerURL", headerURL);
  url("appStoreURL", appStoreURL);
  url("testflightURL", testflightURL);
  url("websiteURL", websiteURL);
  if (bundleID) members.push_back({"bundleID", string(*bundleID)});
  url("appStoreClickURL", appStoreClickURL);
  url("testflightClickURL", testflightClickURL);
  url("websiteClickURL", websiteClickURL);
  return QelJsonValue::object(std::move(members));
}

std::optional<std::vector<PromotedApp>> PromotedApp::listFromJson(const QelJsonValue& json) {
  if (!json.isArray()) return std::nullopt;
  std::vector<PromotedApp> apps;
  for (const QelJsonValue& element : json.elements()) {
    auto app = fromJson(element);
    // One bad entry rejects the whole list: five apps of which the third lacks a name give none,
    // not four. For the cache that means starting without one. An empty array is still a valid
    // list.
    if (!app) return std::nullopt;
    apps.push_back(std::move(*app));
  }
  return apps;
}

QelJsonValue PromotedApp::listToJson(const std::vector<PromotedApp>& apps) {
  std::vector<QelJsonValue> elements;
  for (const PromotedApp& app : apps) elements.push_back(app.toJson());
  return QelJsonValue::array(std::move(elements));
}

bool isOpenableLink(const QUrl& url) {
  // The whole scheme has to match: http, file and a relative reference without a scheme are all
  // refused.
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("macappstore") ||
                           scheme == QLatin1String("itms-apps") || scheme == QLatin1String("itms-beta") ||
                           scheme == QLatin1String("com.apple.tvappstore"));
}
