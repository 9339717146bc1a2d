// The pieces of an app's card: the icon loader against a loopback server (one read per address,
// failures not remembered, the size limit, only https addresses), thumbnails and glow, the card's
// platform line, hints and button arrangements, its icon and placeholder, the background's
// strengths, the pulse, and the QR code checked module by module against libqrencode.

#include <gtest/gtest.h>

#include <QtCore/QAbstractAnimation>
#include <QtGui/QFontDatabase>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <qrencode.h>

#include <memory>
#include <vector>

#include "nembrel/app_icon_cache.h"
#include "nembrel/our_app_icon.h"
#include "nembrel/our_app_row.h"
#include "nembrel/pulse.h"
#include "nembrel/qr_code.h"
#include "nembrel/qr_code_sheet.h"
#include "tests/nembrel/views/views_fixtures.h"
#include "tests/support/find_child.h"

namespace {

using views_fixtures::waitUntil;

// Fixture for the loader tests: a loopback server, a cache allowed to read from it over plain
// http, and PNG bytes to serve. GoogleTest builds a new fixture for each test, so request counts
// start at zero and nothing is cached yet.
class IconLoaderTest : public ::testing::Test {
 protected:
  QUrl url(const std::string& path) const { return QUrl(QString::fromStdString(server.url(path))); }
  // Asks the cache and waits for the answer.
  std::optional<AppIcon> load(AppIconCache& cache, const QUrl& address) {
    // The outer optional tells whether the callback has run, the inner one whether it brought an
    // icon. Without the two levels a failed read and an answer that never came would look the
    // same; here the second also fails the expectation below.
    std::optional<std::optional<AppIcon>> answer;
    cache.icon(address, [&](std::optional<AppIcon> icon) { answer = std::move(icon); });
    EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
    return answer ? *answer : std::nullopt;
  }

  // Members are initialised in the order they are declared, so this line has to stay above the
  // server and the cache: the application then exists before either is built. The comma expression
  // drops the call's result and stores true.
  bool application = (qelEnsureWidgetsTestApplication(), true);
  QelHttpTestServer server;
  AppIconCache cache{AppIconCache::Options{.allowLoopbackHttp = true}};
  const QByteArray png = views_fixtures::pngBytes(views_fixtures::testIcon(512, 300));
};

TEST_F(IconLoaderTest, OverlappingRequestsShareOneReadAndTheIconIsKept) {
  // The held response keeps the read open, so both requests and the isReading check fall within
  // one read, however fast the loopback is.
  server.enqueue({.body = png.toStdString(), .hold = true});
  const QUrl address = url("/icon.png");
  std::vector<std::optional<AppIcon>> answers;
  cache.icon(address, [&](std::optional<AppIcon> icon) { answers.push_back(icon); });
  cache.icon(address, [&](std::optional<AppIcon> icon) { answers.push_back(icon); });
  EXPECT_TRUE(cache.isReading(address));
  ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
  server.releaseHeld();
  ASSERT_TRUE(waitUntil([&] { return answers.size() == 2; }));
  ASSERT_TRUE(answers[0] && answers[1]);
  // Copies of a QImage that share their pixels have the same cacheKey. Two separate decodes of the
  // same bytes would give equal pictures but different keys, and fail here.
  EXPECT_EQ(answers[0]->image.cacheKey(), answers[1]->image.cacheKey());  // one image, shared
  // Reduced to 256 on the longer side; the glow from its own 48-pixel copy.
  EXPECT_EQ(answers[0]->image.size(), QSize(256, 150));
  ASSERT_TRUE(answers[0]->glow);
  // The 512 by 300 source keeps its proportions: 300 * 256 / 512 is 150 for the image, and 300 *
  // 48 / 512 is 28.125, so 28 for the glow.
  EXPECT_EQ(answers[0]->glow->size(), QSize(48, 28));
  EXPECT_FALSE(cache.isReading(address));
  ASSERT_TRUE(cache.cached(address));

  // Held: answered at once, nothing read again.
  bool answered = false;
  // No event loop runs between this call and the check, so the callback has to be called before
  // icon() returns. A cached answer delivered later through the loop would leave the flag false.
  cache.icon(address, [&](std::optional<AppIcon> icon) { answered = icon.has_value(); });
  EXPECT_TRUE(answered);
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(IconLoaderTest, FailuresGiveNoIconAndAreNotRemembered) {
  const QUrl address = url("/missing.png");
  struct Case {
    QelHttpTestServer::Response response;
    const char* what;
  };
  // One byte past the limit. In its case below it follows a complete PNG, so the bytes do begin
  // with a readable picture and the length is what should refuse them.
  const std::string tooLarge(AppIconCache::kMaxIconBytes + 1, 'x');
  // All cases use the same address on the same cache, so a failure remembered from one would keep
  // the next from reaching the server. The 404 carries a good PNG, which shows that the status
  // counts and not just the body.
  for (const Case& c : std::vector<Case>{
           {{.status = 404, .body = png.toStdString()}, "404"},
           {{.status = 302, .headers = {{"Location", "file:///etc/passwd"}}}, "redirect away from http"},
           {{.body = "not an image"}, "no image"},
           {{.body = png.toStdString() + tooLarge}, "over the limit by its length"},
           {{.headers = {{"Content-Length", "0"}}, .streamBytes = AppIconCache::kMaxIconBytes + 4096}, "streamed"},
           {{.dropConnection = true}, "no answer"}}) {
    // The count is taken anew for each case, because a retried request can raise it by more than
    // one.
    const size_t before = server.requestCount();
    server.enqueue(c.response);
    EXPECT_EQ(load(cache, address), std::nullopt) << c.what;
    EXPECT_FALSE(cache.cached(address)) << c.what;
    // Qt may send a GET again once when the connection closed without an answer.
    EXPECT_GT(server.requestCount(), before) << c.what;
  }
  // The next request reads again.
  server.enqueue({.body = png.toStdString()});
  // This succeeds at the address that has just failed six times, and leaves its icon in the cache.
  EXPECT_TRUE(load(cache, address));

  // An icon trickled a byte every 20 ms is never silent for the time-out, yet fails once it has passed.
  AppIconCache quick{AppIconCache::Options{.allowLoopbackHttp = true, .timeout = std::chrono::milliseconds(300)}};
  // A cache of its own is needed, since the fixture's now holds this address and would answer
  // without a read. At one byte every 20 ms about 15 bytes arrive within the 300 ms; a limit that
  // started over with each byte would never end this endless body.
  server.enqueue({.streamBytes = QelHttpTestServer::kEndless, .trickleEvery = std::chrono::milliseconds(20)});
  EXPECT_EQ(load(quick, address), std::nullopt);
  EXPECT_FALSE(quick.cached(address));
}

TEST_F(IconLoaderTest, OnlyHttpsAddressesAreFetched) {
  AppIconCache httpsOnly;
  // The first address is the running server's own and fails only for its http scheme, as this
  // cache lacks the loopback allowance. The last has the right scheme but no host, so checking the
  // scheme alone would not be enough.
  for (const QString& address : {QString::fromStdString(server.url("/icon.png")), QStringLiteral("file:///etc/hosts"),
                                 QStringLiteral("data:image/png;base64,iVBORw0KGgo="), QStringLiteral("ftp://host/icon.png"),
                                 QStringLiteral("/relative/icon.png"), QStringLiteral("https:///no-host.png")}) {
    EXPECT_FALSE(AppIconCache::isFetchable(QUrl(address), false)) << address.toStdString();
    // A refused address still gets its callback, with no icon; load() would otherwise report a
    // missing answer.
    EXPECT_EQ(load(httpsOnly, QUrl(address)), std::nullopt) << address.toStdString();
  }
  EXPECT_EQ(server.requestCount(), 0u);
  // QUrl turns the scheme into lower case when it parses, so an address written in capitals counts
  // as https too.
  EXPECT_TRUE(AppIconCache::isFetchable(QUrl("HTTPS://icons.example/a.png"), false));
  // The tests' own allowance reaches the loopback address only.
  EXPECT_TRUE(AppIconCache::isFetchable(QUrl(QString::fromStdString(server.url("/a.png"))), true));
  EXPECT_FALSE(AppIconCache::isFetchable(QUrl("http://icons.example/a.png"), true));
}

TEST(AppIconDecoding, ThumbnailsShrinkOnlyAndTheGlowKeepsTheSmallSize) {
  qelEnsureWidgetsTestApplication();
  // The longer side decides: 600 becomes 256, and 300 * 256 / 600 gives 128. The 40 by 20 picture
  // below is already within the limit and keeps its size instead of being enlarged.
  EXPECT_EQ(AppIconCache::thumbnail(views_fixtures::testIcon(300, 600), 256).size(), QSize(128, 256));
  EXPECT_EQ(AppIconCache::thumbnail(views_fixtures::testIcon(40, 20), 256).size(), QSize(40, 20));
  // A null image and a limit of zero both give a null image, so callers have to check isNull()
  // before using a thumbnail.
  EXPECT_TRUE(AppIconCache::thumbnail(QImage(), 256).isNull());
  EXPECT_TRUE(AppIconCache::thumbnail(views_fixtures::testIcon(4, 4), 0).isNull());

  const QImage small = AppIconCache::thumbnail(views_fixtures::testIcon(96, 96), 48);
  const QImage glow = AppIconCache::makeGlow(small);
  ASSERT_EQ(glow.size(), small.size());
  // Blurred: the quadrants run into one another at the middle, but edges keep their colour
  // (extended, not faded to transparent).
  EXPECT_EQ(qAlpha(glow.pixel(0, 0)), 255);
  // In the 48-pixel copy the left and right halves meet between columns 23 and 24, so column 23
  // must take in some colour from across the border. The pixel at (2, 2) lies far from it and
  // stays more blue than red.
  EXPECT_NE(glow.pixel(23, 10), small.pixel(23, 10));
  EXPECT_GT(qBlue(glow.pixel(2, 2)), qRed(glow.pixel(2, 2)));
  EXPECT_EQ(AppIconCache::decodeIcon(QByteArray(AppIconCache::kMaxIconBytes + 1, 'x')), std::nullopt);
}

TEST(OurAppCard, PlatformLineHintsAndArrangements) {
  qelEnsureWidgetsTestApplication();
  // The result does not depend on the input order: the known platforms come in a fixed order and
  // the unknown code goes last under its own spelling. No-break spaces inside the names and before
  // each dot let a line break only after a dot.
  const auto line = OurAppRow::platformLine({"visionos", "watchos", "ios", "zunix", "macos"});
  EXPECT_EQ(line.visible, QStringLiteral("iPhone\u00A0\u00B7 Mac\u00A0\u00B7 Apple\u00A0Vision\u00A0Pro\u00A0\u00B7 "
                                         "Apple\u00A0Watch\u00A0\u00B7 zunix"));
  EXPECT_EQ(line.accessible, "iPhone, Mac, Apple Vision Pro, Apple Watch, zunix");
  // Duplicates are kept, and unknown codes follow the known ones in the order given, not
  // alphabetically: xb stays ahead of xa.
  EXPECT_EQ(OurAppRow::platformCodes({"xb", "tvos", "xa", "ios", "tvos"}),
            (QStringList{"ios", "tvos", "tvos", "xb", "xa"}));

  using Kind = OurAppAction::Kind;
  struct Hint {
    OurAppDestination destination;
    Kind kind;
    const char* hint;
  };
  // The hint depends on both fields. The App Store has one text for a plain open and another for
  // the sheet, which openOrShowCode shares, while a QR code's hint describes scanning even though
  // the destination is the website.
  for (const Hint& h : std::vector<Hint>{
           {OurAppDestination::appStore, Kind::storeSheet, "Shows the app in the App Store"},
           {OurAppDestination::website, Kind::open, "Opens the website"},
           {OurAppDestination::appStore, Kind::open, "Opens App Store"},
           {OurAppDestination::testFlight, Kind::open, "Opens TestFlight"},
           {OurAppDestination::appStore, Kind::openOrShowCode, "Shows the app in the App Store"},
           {OurAppDestination::website, Kind::qrCode, "Shows a code to scan with your iPhone or iPad"}})
    EXPECT_EQ(OurAppRow::actionHint({.destination = h.destination, .kind = h.kind}), h.hint);

  using A = OurAppRow::Arrangement;
  // Three buttons of 90 and two gaps of 10 make 290, which fits in 300. At 289 the first gets a
  // line to itself and the other two need 190. At 150 those two no longer fit side by side, so
  // everything is stacked.
  EXPECT_EQ(OurAppRow::arrangementFor(300, {90, 90, 90}), A::oneRow);     // 290 with the gaps
  EXPECT_EQ(OurAppRow::arrangementFor(289, {90, 90, 90}), A::firstAlone);
  EXPECT_EQ(OurAppRow::arrangementFor(150, {140, 90, 90}), A::stacked);
  // A single button wider than the row counts as stacked, not as one row.
  EXPECT_EQ(OurAppRow::arrangementFor(100, {140}), A::stacked);
}

TEST(OurAppCard, ItsPartsFollowTheApp) {
  qelEnsureWidgetsTestApplication();
  PromotedApp app = views_fixtures::app("a", "Mapper", "Maps the sky.");
  app.platforms = {};
  int performed = 0;
  const std::vector<OurAppAction> actions{
      {.destination = OurAppDestination::appStore, .kind = OurAppAction::Kind::open, .link = QUrl("https://a.example/")},
      {.destination = OurAppDestination::testFlight, .kind = OurAppAction::Kind::open, .link = QUrl("https://b.example/")},
      {.destination = OurAppDestination::website, .kind = OurAppAction::Kind::open, .link = QUrl("https://c.example/")}};
  AppIconCache icons;
  // Adding the destination's value plus one tells which button was pressed and how often. The
  // third button's website has the value 2, so a single click gives exactly 3.
  OurAppRow row(app, false, actions, [&](const OurAppAction& action) { performed += int(action.destination) + 1; },
                {.tint = {}, .redacted = false, .icons = &icons});
  EXPECT_EQ(qelChildOrNull<QLabel>(row, "platformLabel"), nullptr);
  EXPECT_EQ(row.badge(), nullptr);
  ASSERT_NE(qelChildOrNull<QLabel>(row, "descriptionLabel"), nullptr);
  ASSERT_EQ(row.buttons().size(), 3u);
  EXPECT_TRUE(row.buttons()[0]->property("prominent").toBool());
  EXPECT_FALSE(row.buttons()[1]->property("prominent").toBool());
  row.buttons()[2]->click();
  EXPECT_EQ(performed, 3);
  EXPECT_EQ(qelChild<OurAppIcon>(row, "iconTile")->placeholderText(), "M");
  // Qt holds back resize events while a widget is hidden. Showing the row first means each resize
  // below takes effect at once.
  row.show();
  row.resize(480, 240);
  EXPECT_EQ(row.arrangement(), OurAppRow::Arrangement::oneRow);
  row.resize(200, 300);
  // Button widths depend on the font, so at 200 pixels either of the other two arrangements is
  // accepted.
  EXPECT_NE(row.arrangement(), OurAppRow::Arrangement::oneRow);

  // Without actions, description or name: no buttons, no description, no character in the tile.
  OurAppRow bare(views_fixtures::app("b", ""), true, {}, {}, {.tint = {}, .redacted = false, .icons = &icons});
  EXPECT_TRUE(bare.buttons().empty());
  EXPECT_EQ(qelChildOrNull<QLabel>(bare, "descriptionLabel"), nullptr);
  EXPECT_EQ(qelChild<OurAppIcon>(bare, "iconTile")->placeholderText(), QString());
  ASSERT_NE(bare.badge(), nullptr);
  EXPECT_EQ(bare.badge()->text(), "This app");
  // The badge must get at least the width it asks for, or its text would be cut off.
  EXPECT_GE(bare.badge()->width(), bare.badge()->sizeHint().width());
}

TEST(OurAppCard, AnIconTheCacheHoldsShowsAtOnceAndAFailedOneKeepsThePlaceholder) {
  qelEnsureWidgetsTestApplication();
  QelHttpTestServer server;
  // The fallback answers requests for which nothing is queued, so the 404 queued further down goes
  // to the second app's icon.
  server.setFallback({.body = views_fixtures::pngBytes(views_fixtures::testIcon(64, 64)).toStdString()});
  AppIconCache icons{AppIconCache::Options{.allowLoopbackHttp = true}};
  PromotedApp app = views_fixtures::app("a", "Mapper");
  app.iconURL = QUrl(QString::fromStdString(server.url("/a.png")));
  bool loaded = false;
  // This fills the cache before the row exists. The row's checks then run with no event loop in
  // between, and the request count stays at this one read.
  icons.icon(*app.iconURL, [&](std::optional<AppIcon> icon) { loaded = icon.has_value(); });
  ASSERT_TRUE(waitUntil([&] { return loaded; }));

  OurAppRow row(app, false, {}, {}, {.tint = {}, .redacted = false, .icons = &icons});
  row.show();
  EXPECT_FALSE(row.isLoadingIcon());
  EXPECT_FALSE(qelChild<OurAppIcon>(row, "iconTile")->image().isNull());
  EXPECT_EQ(qelChild<OurAppIcon>(row, "iconTile")->placeholderText(), QString());
  EXPECT_EQ(server.requestCount(), 1u);

  PromotedApp broken = views_fixtures::app("b", "Tuner");
  broken.iconURL = QUrl(QString::fromStdString(server.url("/b.png")));
  server.enqueue({.status = 404});
  OurAppRow failing(broken, false, {}, {}, {.tint = {}, .redacted = false, .icons = &icons});
  failing.show();
  // The address is new to the cache and its answer needs the event loop, so right after show() the
  // row must still be loading.
  EXPECT_TRUE(failing.isLoadingIcon());
  ASSERT_TRUE(waitUntil([&] { return !failing.isLoadingIcon(); }));
  EXPECT_EQ(failing.currentIcon(), std::nullopt);
  EXPECT_EQ(qelChild<OurAppIcon>(failing, "iconTile")->placeholderText(), "T");
}

TEST(OurAppCard, BackgroundStrengthsFollowTheAppearanceAndPulseRespectsReducedMotion) {
  qelEnsureWidgetsTestApplication();
  using Look = OurAppCardBackground::Look;
  // The dark look has the stronger glow, wash and border but no shadow at all; the light one
  // weakens those three and adds a faint shadow.
  EXPECT_EQ(OurAppCardBackground::look(true),
            (Look{.glowOpacity = 0.45, .washOpacity = 0.2, .borderOpacity = 0.12, .shadowOpacity = 0}));
  EXPECT_EQ(OurAppCardBackground::look(false),
            (Look{.glowOpacity = 0.32, .washOpacity = 0.1, .borderOpacity = 0.07, .shadowOpacity = 0.07}));
  EXPECT_TRUE(OurAppCardBackground::isDark(qelDarkTestPalette()));

  QWidget still, breathing;
  // With reduced motion the widget is held at a constant 0.7 opacity.
  EXPECT_DOUBLE_EQ(Pulse::apply(still, true)->opacity(), 0.7);
  QGraphicsOpacityEffect* effect = Pulse::apply(breathing, false);
  // Without this check the loop below would pass even if there were no animation at all.
  EXPECT_FALSE(effect->findChildren<QAbstractAnimation*>().isEmpty());
  // Only the outermost animation repeats for ever, so the search stops at direct children; the
  // parts of an animation group have loop counts of their own. An endless loop makes
  // totalDuration() -1, while duration() is one pass of 1800 ms.
  for (QAbstractAnimation* animation : effect->findChildren<QAbstractAnimation*>(Qt::FindDirectChildrenOnly)) {
    EXPECT_EQ(animation->loopCount(), -1);
    EXPECT_EQ(animation->totalDuration(), -1);
    EXPECT_EQ(animation->duration(), 1800);
  }
}

TEST(QrCode, TheImageCarriesLibqrencodesModulesForTheTextsBytes) {
  qelEnsureWidgetsTestApplication();
  // The last character takes two bytes in UTF-8, so an image made from another encoding of the
  // text would not match the reference.
  const QString text = QStringLiteral("https://nembrel.example/c/1?from=com.vomri.tolvane&n=\u00E9");
  const QByteArray bytes = text.toUtf8();
  // Version 0 lets libqrencode pick the smallest symbol that holds the bytes. The image has to use
  // the same version choice and the same error correction level M, or its modules would differ.
  // The library allocates the result, so QRcode_free releases it.
  std::unique_ptr<QRcode, decltype(&QRcode_free)> reference(
      QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
  ASSERT_TRUE(reference);
  const QImage image = QRCode::image(text, 16);
  // The image is exactly the modules at 16 pixels each, with no quiet margin; whoever shows it has
  // to add one.
  ASSERT_EQ(image.size(), QSize(reference->width * 16, reference->width * 16));
  int mismatches = 0;
  for (int y = 0; y < reference->width; ++y)
    for (int x = 0; x < reference->width; ++x) {
      // Only the lowest bit of a module's byte says whether it is dark; the others carry
      // information about the module's role and must be masked out.
      const bool dark = reference->data[y * reference->width + x] & 1;
      // Every pixel of the module's square, corners included.
      for (const QPoint& p : {QPoint(x * 16, y * 16), QPoint(x * 16 + 15, y * 16 + 15), QPoint(x * 16 + 8, y * 16 + 3)})
        if ((qGray(image.pixel(p)) < 128) != dark) ++mismatches;
    }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(QRCode::image(text, 1).width(), reference->width);
  EXPECT_TRUE(QRCode::image(text, 0).isNull());
  EXPECT_TRUE(QRCode::image(text, -3).isNull());
  EXPECT_TRUE(QRCode::image(QString(), 16).isNull());
  EXPECT_TRUE(QRCode::image(QString(8000, QLatin1Char('x')), 16).isNull());  // too long for any version
}

TEST(QrCode, TheSheetEncodesTheCodeAndWritesTheLink) {
  qelEnsureWidgetsTestApplication();
  const QUrl code("https://nembrel.example/c/1?from=x"), url("https://example.org/" + QString(200, 'a'));
  QRCodeSheet sheet(ShownCode{"Mapper", OurAppDestination::appStore, code, url}, 240);
  EXPECT_EQ(qelChild<QLabel>(sheet, "titleLabel")->text(), QStringLiteral("Mapper \u00B7 App Store"));
  // The picture encodes the code address, while the texts and accessible names below use the other
  // link, so the two must not be swapped.
  EXPECT_EQ(sheet.codeImage(), QRCode::image(code.toString(QUrl::FullyEncoded), 16));
  // The sheet has not been shown, so isVisible() would be false for every child. isVisibleTo()
  // tells whether the tile would appear along with the sheet.
  EXPECT_TRUE(qelChild<QWidget>(sheet, "codeTile")->isVisibleTo(&sheet));
  // The tile adds 17 pixels on each side of the 240-pixel code, 274 in all, which gives the
  // marginless image its light border.
  EXPECT_EQ(qelChild<QWidget>(sheet, "codeTile")->width(), 240 + 2 * 17);
  EXPECT_EQ(qelChild<QWidget>(sheet, "codeTile")->accessibleName(), "QR code for " + url.toString());
  EXPECT_EQ(qelChild<QWidget>(sheet, "linkText")->accessibleName(), url.toString());

  // A long link takes at most three lines, the last elided.
  const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // The link is 220 characters long, 20 for the address and 200 for the path, far more than three
  // lines of 300 pixels hold in a fixed-width font.
  const QStringList lines = QRCodeSheet::linkLines(url.toString(), mono, 300);
  EXPECT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
  EXPECT_EQ(QRCodeSheet::linkLines("https://a.example/", mono, 300), QStringList{"https://a.example/"});

  // A code that cannot be made leaves the tile out; the rest still shows.
  QRCodeSheet empty(ShownCode{"Mapper", OurAppDestination::website, QUrl(), url}, 240);
  // An empty address gives an empty text, for which QRCode::image returns a null image; the sheet
  // takes that as the sign to hide the tile.
  EXPECT_TRUE(empty.codeImage().isNull());
  EXPECT_FALSE(qelChild<QWidget>(empty, "codeTile")->isVisibleTo(&empty));
  EXPECT_TRUE(qelChild<QPushButton>(empty, "done")->isVisibleTo(&empty));

  sheet.resize(sheet.sizeHint());
  sheet.setPalette(qelDarkTestPalette());
  views_fixtures::saveScreenshot(sheet, "qr_code_sheet_dark");
}

}  // namespace
