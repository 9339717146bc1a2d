// The dongle badge, status line and problem card.

#include <gtest/gtest.h>

#include <QtGui/QPainter>
#include <QtWidgets/QProgressBar>

#include "tests/support/app_fixtures.h"
#include "tests/support/find_child.h"
#include "ui/controls/capsule_button.h"
#include "ui/controls/dongle_badge.h"
#include "ui/controls/dongle_problem_view.h"
#include "ui/controls/dongle_status_line.h"
#include "ui/controls/feed_badge.h"
#include "ui/controls/icon_tile.h"
#include "ui/controls/settings_text.h"
#include "ui/controls/status_dot.h"
#include "ui/theme/theme.h"

namespace dongle_controls_test {

// Each test gets its own fixture object, and with it the application that widgets, fonts and
// palettes depend on. The static helper paints a badge straight onto an image, without a widget,
// so two badges can be compared pixel by pixel.
class DongleControls : public ::testing::Test {
 protected:
  DongleControls() { qelEnsureWidgetsTestApplication(); }

  static QImage picture(std::optional<QelDongleRole> role, bool isSpare, double size) {
    const int side = static_cast<int>(size);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // An opaque white ground makes the result of a translucent fill predictable, which the blend
    // check on the idle badge relies on.
    image.fill(Qt::white);
    QPainter painter(&image);
    QelDongleBadge::paint(painter, QRectF(image.rect()), role, isSpare, size, QPalette());
    return image;
  }
};

TEST_F(DongleControls, BadgeShowsTheRolesFeedOrAnIdleMark) {
  // Each role is paired with the feed whose badge it must borrow. A role added later is not
  // covered until it gets a row here.
  const std::pair<QelDongleRole, QelFeed> feeds[] = {
      {QelDongleRole::adsb, QelFeed::adsb},   {QelDongleRole::aprs, QelFeed::aprs},
      {QelDongleRole::ais, QelFeed::ais},     {QelDongleRole::acars, QelFeed::acars},
      {QelDongleRole::vdl2, QelFeed::vdl2},   {QelDongleRole::uat, QelFeed::uat},
      {QelDongleRole::sonde, QelFeed::sonde}};
  for (const auto& [role, feed] : feeds) {
    EXPECT_EQ(QelDongleBadge::feed(role), feed) << qelToString(role);
    // The badge is the feed's own badge; being a spare changes nothing once there is a role.
    QImage expected(28, 28, QImage::Format_ARGB32_Premultiplied);
    // The same size, format and white ground as in picture(), because the images are compared
    // whole and any difference would count.
    expected.fill(Qt::white);
    QPainter painter(&expected);
    QelFeedBadge::paint(painter, QRectF(expected.rect()), feed, false, 28, QPalette());
    // Ends painting before the image is compared, so nothing is still drawing into it.
    painter.end();
    EXPECT_EQ(picture(role, false, 28), expected) << qelToString(role);
    EXPECT_EQ(picture(role, true, 28), expected) << qelToString(role);
  }

  EXPECT_EQ(QelDongleBadge::idleSymbol(false), "questionmark");
  EXPECT_EQ(QelDongleBadge::idleSymbol(true), "moon.zzz.fill");
  const QImage unknown = picture(std::nullopt, false, 40);
  const QImage spare = picture(std::nullopt, true, 40);
  EXPECT_NE(unknown, spare);
  // A grey circle at 0.16 behind the grey symbol.
  QColor tint = QelTheme::neutralTint.resolved(QPalette());
  // The point lies 12 left of the centre of a 40 wide badge: inside the circle's radius of 20 but
  // beside the symbol, so only the faint fill is seen.
  const QRgb corner = unknown.pixel(8, 20);
  // White covered by the tint at 0.16. A channel of 138, for example, gives 255 - 0.16 * 117,
  // about 236; the tolerance of 2 takes up rounding.
  EXPECT_NEAR(qRed(corner), 255 - 0.16 * (255 - tint.red()), 2);
  EXPECT_NEAR(qBlue(corner), 255 - 0.16 * (255 - tint.blue()), 2);
  // The corner is outside the circle and must keep the white it was filled with.
  EXPECT_EQ(unknown.pixel(0, 0), qRgb(255, 255, 255));
}

TEST_F(DongleControls, StatusLineColourAndLineLimit) {
  const QPalette palette;
  // Unassigned shares its colour with caution, so the dot alone does not tell these two apart; the
  // text has to.
  const std::pair<QelDongleHealth, QelThemeTint> colours[] = {
      {QelDongleHealth::good, QelTheme::goodTint},       {QelDongleHealth::caution, QelTheme::warningTint},
      {QelDongleHealth::bad, QelTheme::badTint},         {QelDongleHealth::idle, QelTheme::neutralTint},
      {QelDongleHealth::unassigned, QelTheme::warningTint}};
  for (const auto& [health, tint] : colours) {
    QelDongleStatusLine line(health, QStringLiteral("Listening"), 1);
    // The tint is resolved with the line's own palette, the one its dot is drawn with.
    EXPECT_EQ(qelChild<QelStatusDot>(line, "dot")->color(), tint.resolved(line.palette())) << qelToString(health);
  }

  const QString text = QStringLiteral("Tuned to 1090 MHz and hearing aircraft from three directions at once today");
  QelDongleStatusLine line(QelDongleHealth::good, text, 2);
  // Taken from the label itself, so the lines counted here are measured in the font the label
  // uses.
  const QFont font = line.text()->font();
  // The text needs more than two lines at a width of 120, so the second line is cut and ends in an
  // ellipsis. A limit of 0 means no limit, as the longer result below shows.
  const QStringList cut = QelSettingsText::lines(text, font, 120, 2);
  ASSERT_EQ(cut.size(), 2);
  EXPECT_TRUE(cut.back().endsWith(QChar(0x2026)));
  EXPECT_GT(QelSettingsText::lines(text, font, 120, 0).size(), 2);
  // The height is that of the two allowed lines, rounded up once after adding: a line spacing of
  // 17.3 would give 34.6 and so 35.
  EXPECT_EQ(line.text()->heightForWidth(120), int(std::ceil(2 * QFontMetricsF(font).lineSpacing())));
  // Text within the limit comes back as it is, with neither an ellipsis nor empty lines to fill up
  // the count.
  EXPECT_EQ(QelSettingsText::lines(QStringLiteral("short"), font, 120, 2), QStringList{QStringLiteral("short")});
}

TEST_F(DongleControls, ProblemCardFixButtonFollowsWorkingAndEnabled) {
  const QelDongleProblemCard card{"serials", "Dongles share a serial", "Give each dongle its own serial.",
                                  QelDongleProblemCard::Fix::giveSerials, false};
  int fixes = 0;
  const auto onFix = [&fixes] { ++fixes; };

  // Without a fix title there is no button row, whatever the flags say.
  for (const bool working : {false, true}) {
    QelDongleProblemView view(card, std::nullopt, working, false, onFix);
    // Uses the lookup that may return null, since a missing button is the expected result here.
    EXPECT_EQ(qelChildOrNull<QelCapsuleButton>(view, "fixButton"), nullptr);
    EXPECT_EQ(qelChildOrNull<QProgressBar>(view, "busyIndicator"), nullptr);
  }

  struct Case {
    bool isWorking;
    bool isEnabled;
    bool buttonEnabled;
    bool busyShown;
  };
  // The button can be pressed only when the fix is enabled and not already running; the busy
  // indicator follows the working flag alone. In the third case the fix is disabled yet running,
  // so the indicator still shows.
  const Case cases[] = {{false, true, true, false}, {true, true, false, true}, {true, false, false, true},
                        {false, false, false, false}};
  for (const Case& c : cases) {
    QelDongleProblemView view(card, QStringLiteral("Give Serials"), c.isWorking, c.isEnabled, onFix);
    // A missing button ends the test here, before the checks below use the pointer.
    ASSERT_NE(qelChildOrNull<QelCapsuleButton>(view, "fixButton"), nullptr);
    EXPECT_EQ(qelChild<QelCapsuleButton>(view, "fixButton")->text(), QStringLiteral("Give Serials"));
    EXPECT_EQ(qelChild<QelCapsuleButton>(view, "fixButton")->prominence(), QelCapsuleButtonStyle::Prominence::primary);
    EXPECT_EQ(qelChild<QelCapsuleButton>(view, "fixButton")->isEnabled(), c.buttonEnabled) << c.isWorking << c.isEnabled;
    EXPECT_EQ(qelChildOrNull<QProgressBar>(view, "busyIndicator") != nullptr, c.busyShown) << c.isWorking << c.isEnabled;
  }

  QelDongleProblemView view(card, QStringLiteral("Give Serials"), false, true, onFix);
  // Each click reaches the callback: the view does not disable its button after the first.
  // Blocking a second run is up to the caller, by way of the working flag.
  qelChild<QelCapsuleButton>(view, "fixButton")->click();
  qelChild<QelCapsuleButton>(view, "fixButton")->click();
  EXPECT_EQ(fixes, 2);
  EXPECT_EQ(view.accessibleName(), QStringLiteral("Dongles share a serial"));
}

TEST_F(DongleControls, ProblemCardTileTellsSeriousnessAndFix) {
  const QPalette palette;
  // Every fix is tried with both degrees of seriousness, ten cards in all, to show that the two
  // are independent: the fix picks the symbol and seriousness picks the colour.
  const std::pair<QelDongleProblemCard::Fix, std::string_view> symbols[] = {
      {QelDongleProblemCard::Fix::giveSerials, "number"},
      {QelDongleProblemCard::Fix::setUp, "sparkles"},
      {QelDongleProblemCard::Fix::listen, "antenna.radiowaves.left.and.right.slash"},
      {QelDongleProblemCard::Fix::update, "arrow.down.circle"},
      {QelDongleProblemCard::Fix::none, "exclamationmark.triangle.fill"}};
  for (const auto& [fix, symbol] : symbols) {
    for (const bool serious : {false, true}) {
      // No title and an empty callback: the tile does not depend on the fix being offered as a
      // button.
      QelDongleProblemView view({"id", "Title", "Message", fix, serious}, std::nullopt, false, true, {});
      EXPECT_EQ(qelChild<QelIconTile>(view, "iconTile")->systemImage(), symbol);
      EXPECT_EQ(qelChild<QelIconTile>(view, "iconTile")->color(),
                (serious ? QelTheme::badTint : QelTheme::warningTint).resolved(view.palette()));
      EXPECT_FALSE(qelChild<QelIconTile>(view, "iconTile")->isFilled());
      EXPECT_EQ(qelChild<QelIconTile>(view, "iconTile")->side(), 36);
    }
  }
}

// The tile's red and orange have a light and a dark value: the card follows a live change of the
// appearance it is drawn in.
TEST_F(DongleControls, ProblemCardTileFollowsALivePaletteChange) {
  const QPalette light;
  const QPalette dark = qelDarkTestPalette();
  // If both appearances gave the same red, the loop below would pass without the tile following
  // anything, so the test stops here instead.
  ASSERT_NE(QelTheme::badTint.resolved(light), QelTheme::badTint.resolved(dark));
  QWidget window;
  auto* view = new QelDongleProblemView({"id", "Title", "Message", QelDongleProblemCard::Fix::none, true},
                                        std::nullopt, false, true, {}, &window);
  window.show();
  // Each palette differs from the one before it, so a tile that updated only once would fail on
  // the way back.
  for (const QPalette& palette : {dark, light, dark}) {
    // The palette is set on the window, not on the card, which has to pick it up as a child. The
    // colour is read at once, without processing events, so the update may not be put off.
    window.setPalette(palette);
    EXPECT_EQ(qelChild<QelIconTile>(view, "iconTile")->color(), QelTheme::badTint.resolved(palette));
  }
}

}  // namespace dongle_controls_test
