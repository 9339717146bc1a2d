// The buttons of the maker's other apps per platform, the store-id and origin rules, the links the
// app may open, and the artwork size limit.

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtGui/QImage>

#include "nembrel/our_app_actions.h"
#include "tests/nembrel/nembrel_fixtures.h"

namespace {

// Compares the buttons OurApps::actions builds for one record on different platforms, and tests
// the link and artwork helpers directly with edge values, all without a server. The record from
// app() has App Store, TestFlight and website links plus one App Store click address; callers vary
// only its platform codes and the origin they pass. Results are read by position, so the order App
// Store, TestFlight, website is itself under test.
PromotedApp app(QStringList platforms) {
  PromotedApp a{"1", "other", "Other", "d", std::move(platforms), {}, {}, {}, {}, {}, {}, {}, {}, {}};
  a.appStoreURL = QUrl("https://apps.apple.com/app/other/id123456");
  a.testflightURL = QUrl("https://testflight.apple.com/join/abc");
  a.websiteURL = QUrl("https://example.test/other");
  a.appStoreClickURL = QUrl("https://service.test/c/1?from=old&x=1&from=older");
  return a;
}

TEST(OurAppActions, PerPlatform) {
  using Kind = OurAppAction::Kind;
  const auto mac = OurApps::actions(app({"macos"}), AppPlatform::mac, QString("com.vomri.tolvane"));
  ASSERT_EQ(mac.size(), 3u);
  EXPECT_EQ(mac[0].kind, Kind::open);
  EXPECT_EQ(mac[0].link, QUrl("macappstore://apps.apple.com/app/other/id123456"));
  EXPECT_EQ(mac[0].fallback, QUrl("https://apps.apple.com/app/other/id123456"));
  EXPECT_EQ(mac[1].destination, OurAppDestination::testFlight);
  EXPECT_EQ(mac[2].title(), "Website");

  // Not listed for the Mac (letter case counts): no App Store button, the others stay.
  EXPECT_EQ(OurApps::actions(app({"macOS"}), AppPlatform::mac, std::nullopt).size(), 2u);

  const auto phone = OurApps::actions(app({"ios"}), AppPlatform::iPhone, std::nullopt);
  EXPECT_EQ(phone[0].kind, Kind::storeSheet);
  EXPECT_EQ(phone[0].productID, "123456");

  const auto tv = OurApps::actions(app({"tvos"}), AppPlatform::appleTV, QString("me"));
  EXPECT_EQ(tv[0].kind, Kind::openOrShowCode);
  // Every old from value goes, x=1 stays and the new origin is added last, so
  // from=old&x=1&from=older becomes x=1&from=me.
  EXPECT_EQ(tv[0].code, QUrl("https://service.test/c/1?x=1&from=me"));
  EXPECT_EQ(tv[1].kind, Kind::qrCode);
  // The record has a click address for the App Store only, so the TestFlight code carries the
  // plain link.
  EXPECT_EQ(tv[1].code, tv[1].url);
  EXPECT_FALSE(tv[1].opensOnThisDevice());
}

TEST(OurAppActions, StoreIdsOriginsAndSchemes) {
  EXPECT_EQ(OurApps::appStoreID(QUrl("https://a.test/app/id" + QString(20, '1'))), QString(20, '1'));
  // Twenty digits are the longest id accepted. The 21-digit segment is passed over and the earlier
  // id42 is used instead.
  EXPECT_EQ(OurApps::appStoreID(QUrl("https://a.test/id42/app/id" + QString(21, '1'))), "42");
  EXPECT_FALSE(OurApps::appStoreID(QUrl("https://a.test/app/id12a")));
  EXPECT_FALSE(OurApps::appStoreID(QUrl("https://a.test/app/id")));
  // An empty origin leaves the address untouched, including a from value it already has.
  EXPECT_EQ(OurApps::addingFrom(QUrl("https://s.test/c?from=a"), QString()), QUrl("https://s.test/c?from=a"));
  EXPECT_EQ(OurApps::macAppStoreURL(QUrl("HTTPS://apps.apple.com/x")).scheme(), "macappstore");
  EXPECT_EQ(OurApps::macAppStoreURL(QUrl("http://apps.apple.com/x")), QUrl("http://apps.apple.com/x"));
  EXPECT_EQ(PromotedApp::platformTitles({"macos", "watchos", "beos"}), (QStringList{"Mac", "Apple Watch", "beos"}));
}

TEST(OurAppActions, OnlyHttpsAndStoreLinksOpen) {
  for (const char* ok : {"https://example.test", "macappstore://apps.apple.com/app/id1", "itms-beta://x",
                         "com.apple.tvappstore://apps.apple.com/app/id1"})
    EXPECT_TRUE(isOpenableLink(QUrl(ok))) << ok;
  for (const char* refused : {"http://example.test", "file:///etc/passwd", "javascript:alert(1)", "smb://host/share", ""})
    EXPECT_FALSE(isOpenableLink(QUrl(refused))) << refused;
}

TEST(OurAppActions, ArtworkIsDecodedOnlyUpToOneMebibyte) {
  QImage image(4, 4, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  EXPECT_FALSE(OurApps::decodeArtwork(png).isNull());
  // The PNG at the front is intact, but the total exceeds the limit by the PNG's own length, so it
  // is the size that makes this null.
  QByteArray padded = png + QByteArray(OurApps::kMaxArtworkBytes, '\0');
  EXPECT_TRUE(OurApps::decodeArtwork(padded).isNull());
  EXPECT_TRUE(OurApps::decodeArtwork("not an image").isNull());
}

}  // namespace
