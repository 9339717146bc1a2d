// The grouped settings controls and the feed chip: what they draw where, probed in grabbed
// pictures, and a gallery of every settings-style control in light and dark for the eye.

#include <gtest/gtest.h>

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include "tests/support/app_fixtures.h"
#include "tests/support/find_child.h"
#include "ui/controls/card_button_style.h"
#include "ui/controls/copyable_command.h"
#include "ui/controls/dongle_badge.h"
#include "ui/controls/dongle_problem_view.h"
#include "ui/controls/dongle_status_line.h"
#include "ui/controls/feed_chip.h"
#include "ui/controls/flow_layout.h"
#include "ui/controls/group_box.h"
#include "ui/controls/group_rows.h"
#include "ui/controls/icon_tile.h"
#include "ui/controls/setting_choice_row.h"
#include "ui/controls/settings_label.h"
#include "ui/controls/settings_text.h"
#include "ui/controls/status_pill.h"
#include "ui/theme/theme.h"

namespace settings_controls_test {

// Places a control on a white Stage, grabs it and compares single pixels with colours worked out
// from the theme's tints, while sizes, hints and click handling are read from the live widgets. A
// picture test calls put(), then shot(), and reads positions only after that, because shot() is
// what lays the stage out. The pixel checks rest on this palette: tints are resolved against it,
// and onWhite() blends translucent fills by hand on the same white. The last test builds one page
// of controls under two palettes and saves both halves as a single picture.
QPalette lightPalette() {
  QPalette palette;
  palette.setColor(QPalette::Window, Qt::white);
  palette.setColor(QPalette::WindowText, Qt::black);
  return palette;
}


// A widget on a filled background of the palette's window colour, grabbed.
class Stage : public QWidget {
 public:
  explicit Stage(const QPalette& palette = lightPalette()) {
    setPalette(palette);
    setAutoFillBackground(true);
    // With no margins around the layout, the first widget put on the stage starts at (0, 0), so a
    // test may probe fixed pixels such as (16, 1) directly.
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
  }
  // At its preferred size, or across the whole width with `fill`.
  template <class W>
  W* put(W* widget, bool fill = false) {
    // Without `fill` the left alignment keeps the widget at its size hint. With AlignTop alone it
    // has no horizontal alignment, so the layout stretches it across the stage. Adding it also
    // makes the stage its parent, so the stage deletes it, and the pointer handed back stays valid
    // only as long as the stage does.
    layout_->addWidget(widget, 0, fill ? Qt::AlignTop : Qt::AlignLeft | Qt::AlignTop);
    return widget;
  }
  QImage shot(QSize size) {
    resize(size);
    // Layouts normally wait for an event before they place their children. Forcing it here means
    // that the geometry a test reads after shot() is the geometry in the picture. The probes use
    // widget coordinates as pixel coordinates, which agree at a device pixel ratio of 1.
    layout_->activate();
    return grab().toImage();
  }

 private:
  QVBoxLayout* layout_;
};

// The colour `over` at `opacity` on white.
QColor onWhite(QColor over, double opacity) {
  // Each channel moves from 255 towards the colour by the opacity and is rounded to the nearest
  // integer. Black at 0.05 gives 255 - 12.75 = 242.25, so 242; at an opacity of 1 the colour
  // itself comes back.
  const auto mix = [opacity](int c) { return int(std::lround(255 + (c - 255) * opacity)); };
  return QColor(mix(over.red()), mix(over.green()), mix(over.blue()));
}

// Compares the three channels one by one, so a failure names the channel's values and the label in
// `what`. Alpha is not compared. The tolerance is the largest difference allowed per channel; 0
// demands an exact match.
void expectNear(QRgb pixel, QColor expected, int tolerance, const char* what) {
  EXPECT_NEAR(qRed(pixel), expected.red(), tolerance) << what;
  EXPECT_NEAR(qGreen(pixel), expected.green(), tolerance) << what;
  EXPECT_NEAR(qBlue(pixel), expected.blue(), tolerance) << what;
}

// Finds a colour whose position is not known beforehand, such as the ink of a title, and stops at
// the first hit. All three channels of the same pixel must be within the tolerance. It leaves room
// for antialiasing, but a pixel blended half with the background does not count.
bool contains(const QImage& image, QColor colour, int tolerance = 8) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (std::abs(qRed(p) - colour.red()) <= tolerance && std::abs(qGreen(p) - colour.green()) <= tolerance &&
          std::abs(qBlue(p) - colour.blue()) <= tolerance)
        return true;
    }
  return false;
}

class SettingsControls : public ::testing::Test {
 protected:
  // Qt needs a QApplication before the first widget is constructed. The fixture's constructor runs
  // ahead of each test body, so the tests may create widgets at once.
  SettingsControls() { qelEnsureWidgetsTestApplication(); }
};

TEST_F(SettingsControls, StatusPillColoursAndFullWidth) {
  const QColor red = QelTheme::badTint.resolved(lightPalette());
  Stage stage;
  auto* pill = stage.put(new QelStatusPill(QStringLiteral("3 dongles need attention"), red));
  const QImage image = stage.shot(QSize(400, 60));
  const QSize full = pill->sizeHint();
  // The stage is far wider than the pill, so this shows that the left-aligned pill stays at its
  // hint. The probes below depend on it, since they measure from full.width().
  EXPECT_EQ(pill->size(), full);
  const int midY = pill->y() + full.height() / 2;
  // The dot in the full colour, the capsule in the colour at 0.14, nothing outside the capsule.
  expectNear(image.pixel(pill->x() + 9 + 3, midY), red, 3, "dot");
  // Four pixels in from the right end, at mid-height, the probe is past the text but still within
  // the rounded end of the capsule. For the fill, 0.14 of the colour is mixed with 0.86 of white.
  expectNear(image.pixel(pill->x() + full.width() - 4, midY), onWhite(red, 0.14), 3, "capsule");
  expectNear(image.pixel(pill->x(), pill->y()), Qt::white, 0, "outside");

  // A narrow container neither squeezes nor cuts it.
  QWidget narrow;
  // The second pill has the same text as the first, so the width measured above is the one it must
  // keep, although the container is resized to only 40 pixels. The container is never shown, which
  // is why its layout has to be activated by hand.
  auto* row = new QHBoxLayout(&narrow);
  auto* squeezed = new QelStatusPill(pill->text(), red);
  row->addWidget(squeezed);
  narrow.resize(40, 30);
  row->activate();
  EXPECT_EQ(squeezed->width(), full.width());
}

TEST_F(SettingsControls, FeedChipDotAndTintFollowTheStatus) {
  const QPalette palette = lightPalette();
  const QColor tint = QelTheme::stationTint.resolved(palette);
  struct Case {
    QelSourceStatus status;
    QelThemeTint dot;
  };
  // Retrying appears with and without a reason, because the reason must not change the dot.
  // Retrying and unavailable share the bad tint, paused and connecting the warning tint.
  const Case cases[] = {{QelSourceStatus::retrying(), QelTheme::badTint},
                        {QelSourceStatus::retrying(std::string("refused")), QelTheme::badTint},
                        {QelSourceStatus::unavailable("no adapter"), QelTheme::badTint},
                        {QelSourceStatus::paused("limit"), QelTheme::warningTint},
                        {QelSourceStatus::connecting(), QelTheme::warningTint},
                        {QelSourceStatus::connected(), QelTheme::goodTint},
                        {QelSourceStatus::off(), QelTheme::neutralTint}};
  for (const Case& c : cases) {
    const bool off = c.status.statusCase() == QelSourceStatus::Case::off;
    Stage stage;
    auto* chip = stage.put(new QelFeedChip(QStringLiteral("Rooftop"), tint, c.status));
    const QImage image = stage.shot(QSize(200, 40));
    const int midY = chip->y() + chip->height() / 2;
    // The sample lies 12 pixels from the left edge, the same place as in the status pill, so both
    // controls must put their dot there.
    expectNear(image.pixel(chip->x() + 9 + 3, midY), c.dot.resolved(palette), 3, "dot");
    // Off: a neutral 0.05 wash and secondary text; otherwise the chip's own tint at 0.15.
    const QColor fill = off ? onWhite(Qt::black, 0.05) : onWhite(tint, 0.15);
    expectNear(image.pixel(chip->x() + chip->width() - 4, midY), fill, 3, "fill");
    // Reads as an equivalence: the text colour is translucent when the source is off and fully
    // opaque for the other statuses in the table.
    EXPECT_EQ(QelFeedChip::textColor(c.status, palette).alphaF() < 1, off);
    // Equal hints keep a layout from squeezing the chip below its preferred size.
    EXPECT_EQ(chip->minimumSizeHint(), chip->sizeHint());
  }
}

TEST_F(SettingsControls, IconTileProportions) {
  // The sizes scale with the side of the tile: 32 * 0.52 = 16.64 for a filled tile, 32 * 0.46 =
  // 14.72 for an unfilled one, and 32 * 0.26 = 8.32 for the corner radius.
  EXPECT_DOUBLE_EQ(QelIconTile::symbolPointSize(32, true), 16.64);
  EXPECT_DOUBLE_EQ(QelIconTile::symbolPointSize(32, false), 14.72);
  EXPECT_DOUBLE_EQ(QelIconTile::cornerRadius(32), 8.32);
  const QColor blue = QelTheme::gpsTint.resolved(lightPalette());
  for (const bool filled : {true, false}) {
    Stage stage;
    auto* tile = stage.put(new QelIconTile("sparkles", blue, 32, filled));
    const QImage image = stage.shot(QSize(60, 60));
    EXPECT_EQ(tile->size(), QSize(32, 32));
    // Near the top edge, clear of the symbol: the fill; the very corner lies outside the rounding.
    expectNear(image.pixel(16, 1), filled ? blue : onWhite(blue, 0.16), 3, "fill");
    // With a radius of 8.32 the centre of this pixel is about 11 pixels from the centre of the
    // corner's arc, so the background must show through.
    expectNear(image.pixel(0, 0), Qt::white, 10, "corner");
  }
}

TEST_F(SettingsControls, SectionShowsOnlyThePartsItHas) {
  // A missing title and an empty one are different cases. With neither title, footer nor accessory
  // the section makes no header and no footer, and their getters return null, so callers have to
  // check before use.
  QelGroupSection bare(std::nullopt, std::nullopt, new QelGroupBox);
  EXPECT_EQ(bare.header(), nullptr);
  EXPECT_EQ(bare.footerText(), nullptr);
  ASSERT_NE(bare.content(), nullptr);

  auto* accessory = new QelStatusPill(QStringLiteral("On"), Qt::green);
  QelGroupSection emptyTitle(QString(), std::nullopt, new QelGroupBox, accessory);
  // An empty title together with an accessory still yields a header, and the accessory becomes its
  // child.
  ASSERT_NE(emptyTitle.header(), nullptr);
  EXPECT_EQ(accessory->parentWidget(), emptyTitle.header());

  QelGroupSection titled(QStringLiteral("Receiver"), QStringLiteral("Long footers wrap onto as many lines as "
                                                                    "they need instead of being cut off."),
                         new QelGroupBox);
  // The capitals are in the stored text itself, not just in the way it is drawn, so a comparison
  // with the title as passed in would fail.
  EXPECT_EQ(qelChild<QelSettingsText>(titled, "titleText")->text(), QStringLiteral("RECEIVER"));
  ASSERT_NE(titled.footerText(), nullptr);
  const QelSettingsText* footer = titled.footerText();
  const double line = QFontMetricsF(footer->font()).lineSpacing();
  // At 120 pixels the footer needs at least three lines. The cast drops the fraction of the line
  // spacing, so rounding in the height cannot fail the check.
  EXPECT_GE(footer->heightForWidth(120), int(3 * line));
  // A limit of 0 means no limit; the same 0 passed to lines() in the value row test yields more
  // than one line.
  EXPECT_EQ(footer->lineLimit(), 0);
}

TEST_F(SettingsControls, ActionRowInkAndPressAnywhere) {
  const QPalette palette = lightPalette();
  // Only the destructive role changes the ink; a cancel row and a row without a role look alike.
  struct Case {
    std::optional<QelButtonRole> role;
    QelThemeTint ink;
  };
  const Case cases[] = {{QelButtonRole::destructive, QelTheme::badTint},
                        {QelButtonRole::cancel, QelTheme::aircraftTint},
                        {std::nullopt, QelTheme::aircraftTint}};
  for (const Case& c : cases) {
    Stage stage;
    int fired = 0;
    auto* row = new QelGroupActionRow(QStringLiteral("Forget Receiver"), "xmark", c.role, [&fired] { ++fired; });
    stage.put(row, true);
    const QImage image = stage.shot(QSize(360, 60));
    // Where the title and symbol land depends on the font, so the whole picture is searched
    // instead of one fixed pixel.
    EXPECT_TRUE(contains(image, c.ink.resolved(palette)));

    // A press in the blank space after the title fires the action and holds the highlight.
    ASSERT_EQ(row->width(), 360);
    // This point is (355, half the height), five pixels from the trailing edge. It is only blank
    // because the row fills the stage, hence the fatal width check before it.
    const QPointF blank(row->width() - 5, row->height() / 2.0);
    // Button and buttons differ in meaning: the first is the one that caused the event, the second
    // the ones held afterwards. So the press passes the left button twice, and the release passes
    // it once with NoButton.
    QMouseEvent press(QEvent::MouseButtonPress, blank, row->mapToGlobal(blank), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // sendEvent() delivers the event before it returns, so isDown() can be read straight away
    // without running an event loop.
    QApplication::sendEvent(row, &press);
    EXPECT_TRUE(row->isDown());
    QMouseEvent release(QEvent::MouseButtonRelease, blank, row->mapToGlobal(blank), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(row, &release);
    // The count is taken after the whole press and release, so an action that fired on both would
    // show up as 2.
    EXPECT_EQ(fired, 1);
  }

  QImage wash(4, 4, QImage::Format_ARGB32_Premultiplied);
  wash.fill(Qt::white);
  QPainter painter(&wash);
  // Paints the highlight alone on white, without a row. At a strength of 1 it is black at 0.07:
  // 255 - 17.85 = 237.15, so each channel should be 237, give or take 1.
  QelRowButtonStyle::paintHighlight(painter, QRectF(wash.rect()), 1, palette);
  painter.end();
  expectNear(wash.pixel(1, 1), onWhite(Qt::black, 0.07), 1, "pressed");
}

TEST_F(SettingsControls, ValueRowWrapsTheValueRightAligned) {
  QelGroupValueRow row(QStringLiteral("Address"),
                       QStringLiteral("receiver-box.local on the second floor, port 30005 for Beast"));
  // The height depends on the width because the value wraps, so the row is given the height it
  // asks for at 260 pixels.
  row.resize(260, row.heightForWidth(260));
  // Qt holds back the resize event of a hidden widget until it is shown, so the children's
  // geometry is read only after this call.
  row.show();
  const QelSettingsText* title = qelChild<QelSettingsText>(row, "titleText");
  const QelSettingsText* value = row.valueText();
  // Wraps the text again at the width the label really received. The value must need several lines
  // while the title keeps one, so it is the value that gives way when space runs short.
  EXPECT_GT(QelSettingsText::lines(value->text(), value->font(), value->width(), 0).size(), 1);
  EXPECT_EQ(QelSettingsText::lines(title->text(), title->font(), title->width(), 0).size(), 1);
  EXPECT_EQ(value->y(), title->y());  // the same first baseline
  // QRect::right() is x + width - 1, so the 1 is added back to get the true edge, which must be at
  // 260 - 14 = 246.
  EXPECT_EQ(value->geometry().right() + 1, 260 - 14);
  EXPECT_GE(row.height(), 22 + 2 * int(QFontMetricsF(value->font()).lineSpacing()));

  // A value that fits stays on one line at the trailing edge.
  QelGroupValueRow shortRow(QStringLiteral("Name"), QStringLiteral("Rooftop"));
  shortRow.resize(260, shortRow.heightForWidth(260));
  shortRow.show();
  EXPECT_EQ(shortRow.valueText()->geometry().right() + 1, 260 - 14);
  // One line of text, with a fractional line spacing rounded up to whole pixels.
  EXPECT_EQ(shortRow.valueText()->height(), int(std::ceil(QFontMetricsF(value->font()).lineSpacing())));
}

TEST_F(SettingsControls, GroupBoxFillAndClippedCorners) {
  Stage stage;
  auto* box = new QelGroupBox;
  box->addWidget(new QelGroupValueRow(QStringLiteral("Name"), QStringLiteral("Rooftop")));
  box->addWidget(new QelGroupDivider(14));
  box->addWidget(new QelGroupValueRow(QStringLiteral("Feeds"), QStringLiteral("ADS-B, UAT")));
  stage.put(box, true);
  const QImage image = stage.shot(QSize(300, 200));
  EXPECT_EQ(box->width(), 300);  // fills the offered width
  // Three pixels below the top edge and halfway across, the probe misses the title on the left and
  // the value on the right. Black at 0.045 on white comes to 244.
  expectNear(image.pixel(box->width() / 2, box->y() + 3), onWhite(Qt::black, 0.045), 2, "fill");
  expectNear(image.pixel(box->x(), box->y()), Qt::white, 2, "rounded corner");
}

TEST_F(SettingsControls, CardButtonTakesPressesThroughItsContent) {
  QelCardButton card;
  auto* text = new QelSettingsText(QStringLiteral("Add a receiver"), QelTheme::headlineFont());
  card.addWidget(text);
  // Mouse events pass through the label to the button beneath it; otherwise a click on the text
  // would not reach the card.
  EXPECT_TRUE(text->testAttribute(Qt::WA_TransparentForMouseEvents));
  int clicks = 0;
  QObject::connect(&card, &QAbstractButton::clicked, [&clicks] { ++clicks; });
  card.click();
  EXPECT_EQ(clicks, 1);
  // The feedback for a held press is checked as plain numbers, so no picture of a pressed card is
  // needed.
  EXPECT_DOUBLE_EQ(QelCardButtonStyle::scale(true), 0.985);
  EXPECT_DOUBLE_EQ(QelCardButtonStyle::opacity(true), 0.8);
}

// Every settings-style control, light and dark side by side, saved for a look.
QWidget* gallery(const QPalette& palette) {
  // The page is returned without a parent, so the caller has to take it over, here by adding it to
  // a layout.
  auto* page = new QWidget;
  // Child widgets inherit this palette. Controls that take a finished QColor do not follow it,
  // which is why their tints are resolved against the same palette below; leaving one out would
  // put a light colour on the dark page.
  page->setPalette(palette);
  page->setAutoFillBackground(true);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(14);

  auto* box = new QelGroupBox(page);
  box->addWidget(new QelGroupValueRow(QStringLiteral("Name"), QStringLiteral("Rooftop receiver"), box));
  box->addWidget(new QelGroupDivider(14, box));
  box->addWidget(new QelGroupValueRow(
      QStringLiteral("Address"), QStringLiteral("receiver-box.local, port 30005, on the second floor"), box));
  box->addWidget(new QelGroupDivider(14, box));
  // The gallery is only drawn and never pressed, so its action rows carry an empty action.
  box->addWidget(new QelGroupActionRow(QStringLiteral("Add a Source"), "plus", std::nullopt, {}, box));
  box->addWidget(new QelGroupDivider(14, box));
  box->addWidget(new QelGroupActionRow(QStringLiteral("Forget Receiver"), "xmark", QelButtonRole::destructive, {},
                                       box));
  auto* pill = new QelStatusPill(QStringLiteral("Connected"), QelTheme::goodTint.resolved(palette));
  column->addWidget(new QelGroupSection(QStringLiteral("Receiver"),
                                        QStringLiteral("The receiver is asked for its settings each time this "
                                                       "page opens."),
                                        box, pill, page));

  auto* tiles = new QHBoxLayout;
  for (const auto& [symbol, tint, filled] :
       {std::tuple{"sparkles", QelTheme::aircraftTint, true}, std::tuple{"number", QelTheme::warningTint, false},
        std::tuple{"arrow.down.circle", QelTheme::gpsTint, false},
        std::tuple{"exclamationmark.triangle.fill", QelTheme::badTint, true}})
    tiles->addWidget(new QelIconTile(symbol, tint.resolved(palette), 32, filled, page));
  // The last two badges both lack a role and differ only in the spare flag, so the two looks can
  // be compared.
  for (const auto& [role, spare] : {std::pair{std::optional(QelDongleRole::adsb), false},
                                    std::pair{std::optional(QelDongleRole::uat), false},
                                    std::pair{std::optional(QelDongleRole::acars), false},
                                    std::pair{std::optional<QelDongleRole>(), false},
                                    std::pair{std::optional<QelDongleRole>(), true}})
    tiles->addWidget(new QelDongleBadge(role, spare, 28, page));
  tiles->addStretch(1);
  column->addLayout(tiles);

  // The chips get a widget of their own to carry the flow layout, and that widget goes into the
  // column as one item.
  auto* chips = new QWidget(page);
  auto* flow = new QelFlowLayout(6, chips);
  // One source for each status. BLE is unavailable with the reason "off", which is not the same as
  // the off status of Old UAT.
  const std::pair<const char*, QelSourceStatus> sources[] = {
      {"Rooftop ADS-B", QelSourceStatus::connected()},     {"APRS-IS", QelSourceStatus::retrying()},
      {"Garage AIS", QelSourceStatus::paused("limit")},    {"Sonde", QelSourceStatus::connecting()},
      {"Old UAT", QelSourceStatus::off()},                 {"BLE", QelSourceStatus::unavailable("off")}};
  for (const auto& [name, status] : sources)
    flow->addWidget(new QelFeedChip(QString::fromUtf8(name), QelTheme::stationTint.resolved(palette), status, chips));
  column->addWidget(chips);

  auto* pills = new QHBoxLayout;
  pills->addWidget(new QelStatusPill(QStringLiteral("2 of 3 dongles"), QelTheme::warningTint.resolved(palette), page));
  pills->addWidget(new QelDongleStatusLine(QelDongleHealth::good, QStringLiteral("Hearing 42 aircraft"), 1, page));
  pills->addWidget(new QelDongleStatusLine(QelDongleHealth::unassigned, QStringLiteral("No job yet"), 1, page));
  pills->addStretch(1);
  column->addLayout(pills);

  column->addWidget(new QelDongleProblemView({"serials", "Two dongles share a serial",
                                              "The receiver cannot tell them apart. Give each dongle its own "
                                              "serial number.",
                                              QelDongleProblemCard::Fix::giveSerials, false},
                                             QStringLiteral("Give Serials"), true, true, {}, page));
  auto* choiceBox = new QelGroupBox(page);
  // The current value "144.390M" equals the first field of the first choice, which ties the row to
  // its selected entry.
  choiceBox->addWidget(new QelSettingChoiceRow(QStringLiteral("APRS Frequency"), "144.390M",
                                               {{"144.390M", "North America", "144.390 MHz"},
                                                {"144.800M", "Europe", "144.800 MHz"}},
                                               true, choiceBox));
  choiceBox->addWidget(new QelGroupDivider(14, choiceBox));
  choiceBox->addWidget(new QelSettingsLabel(QStringLiteral("Record History"), "clock.arrow.circlepath",
                                            QelTheme::aircraftTint.resolved(palette), choiceBox));
  column->addWidget(choiceBox);
  auto* command = new QelCopyableCommand(QStringLiteral("curl -fsSL https://receiver.example/setup.sh | sh"), page);
  column->addWidget(command);
  // Takes up the spare height, so the controls stay together at the top of the page.
  column->addStretch(1);
  return page;
}

TEST_F(SettingsControls, GallerySavedInLightAndDark) {
  QWidget both;
  auto* row = new QHBoxLayout(&both);
  // Without margins or spacing the two pages share the 900 pixels evenly, so the dark one starts
  // at x = 450, where the second check below begins.
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(gallery(lightPalette()));
  row->addWidget(gallery(qelDarkTestPalette()));
  both.resize(900, 760);
  both.show();
  row->activate();
  const QImage image = qelSaveScreenshot(both, QStringLiteral("settings_controls_gallery"));
  // Each half is checked by itself, so a page that stayed empty cannot hide behind the other one.
  EXPECT_TRUE(qelHasDrawing(image, QRect(0, 0, 450, 760)));
  EXPECT_TRUE(qelHasDrawing(image, QRect(450, 0, 450, 760)));
}

}  // namespace settings_controls_test
