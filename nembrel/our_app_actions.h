#pragma once
// The buttons one of the maker's other apps gets in the other-apps list: at most one per
// destination (App Store, TestFlight, website, in that order), made for the platform that shows the
// list. Pure functions.
//
// Also the artwork decoder: only https artwork is ever fetched (see promoted_app.h), and what
// arrives is decoded only up to 1 MiB.

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <optional>
#include <vector>

#include "nembrel/promoted_app.h"

enum class AppPlatform { iPhone, iPad, mac, appleTV, vision };

QString toString(AppPlatform platform);  // "ios", "ipados", "macos", "tvos", "visionos"
QString title(AppPlatform platform);

struct OurAppAction {
  enum class Kind { storeSheet, open, openOrShowCode, qrCode };

  OurAppDestination destination = OurAppDestination::website;
  Kind kind = Kind::open;
  QUrl link{};                     // open, openOrShowCode; the fallback of storeSheet
  std::optional<QUrl> fallback{};  // open
  QString productID{};             // storeSheet
  QUrl code{};                     // openOrShowCode, qrCode: what the QR code encodes
  QUrl url{};                      // openOrShowCode, qrCode: the readable link beside it

  QString title() const { return ::title(destination); }
  bool opensOnThisDevice() const { return kind != Kind::qrCode; }
  bool operator==(const OurAppAction&) const = default;
};

namespace OurApps {

std::vector<OurAppAction> actions(const PromotedApp& app, AppPlatform platform, const std::optional<QString>& from);
// The numeric id of the last path component "id" + 1 to 20 ASCII digits.
std::optional<QString> appStoreID(const QUrl& link);
// The click link with one "from" item, last, replacing any others.
QUrl addingFrom(const QUrl& clickLink, const std::optional<QString>& from);
// An https link with the scheme "macappstore"; any other link unchanged.
QUrl macAppStoreURL(const QUrl& link);
QUrl tvAppStoreURL(const QString& appID);

// The image of at most 1 MiB of artwork bytes; a null image for anything larger or unreadable.
inline constexpr qsizetype kMaxArtworkBytes = 1024 * 1024;
QImage decodeArtwork(const QByteArray& bytes);

}  // namespace OurApps
