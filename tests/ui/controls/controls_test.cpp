// The control library: button styles and surfaces, panel controls. Real widgets on the offscreen
// platform, checked through their state and grabbed pictures.

#include <gtest/gtest.h>

#include <algorithm>

#include <QtGui/QKeyEvent>
#include <QtGui/QWindow>
#include <QtCore/QVariantAnimation>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "tests/support/app_fixtures.h"
#include "tests/support/find_child.h"
#include "ui/controls/capsule_button.h"
#include "ui/controls/card.h"
#include "ui/controls/close_button.h"
#include "ui/controls/control_cluster.h"
#include "ui/controls/dock_item.h"
#include "ui/controls/metric.h"
#include "ui/controls/panel_header.h"
#include "ui/controls/plain_label.h"
#include "ui/controls/pressable_style.h"
#include "ui/controls/search_field.h"
#include "ui/controls/spring.h"
#include "ui/controls/toggle_tile.h"
#include "ui/theme/theme.h"

namespace {

// Google Test builds a new fixture object for each test, so this constructor runs before each test
// body. Qt aborts the process when a QWidget is created before a QApplication exists, so the call
// has to stay ahead of the first widget.
class WidgetsControls : public ::testing::Test {
 protected:
  WidgetsControls() { qelEnsureWidgetsTestApplication(); }
};

TEST_F(WidgetsControls, DockItemBadgeShowsCountsFromOneAndCapsAt999) {
  struct Case {
    std::optional<int> count;
    std::optional<QString> text;
  };
  // No count, a negative count and zero are all expected to give no text at all rather than a "0".
  // 999 is the last count spelled out; 1000 is the first to turn into "999+", and 52000 shows that
  // the text does not grow after that.
  const Case cases[] = {{std::nullopt, std::nullopt}, {-3, std::nullopt}, {0, std::nullopt}, {1, QStringLiteral("1")},
                        {999, QStringLiteral("999")}, {1000, QStringLiteral("999+")}, {52000, QStringLiteral("999+")}};
  // The streamed value only labels a failure. A missing count prints as -999, a number no other
  // case uses, so the failing row can be told apart.
  for (const Case& c : cases) EXPECT_EQ(QelDockItem::badgeText(c.count), c.text) << c.count.value_or(-999);
}

TEST_F(WidgetsControls, DockItemCornerPrefersTheBadgeThenTheStatusDot) {
  // Both a count of 3 and a green status are given here, and the badge wins the corner. The next
  // item keeps the status but has a count of 0, which has no badge text, so the dot takes its
  // place.
  QelDockItem withBoth(QStringLiteral("Traffic"), "plus", 3, std::nullopt, QColor(Qt::green));
  EXPECT_EQ(withBoth.corner(), QelDockItem::Corner::badge);
  QelDockItem zeroWithStatus(QStringLiteral("Traffic"), "plus", 0, std::nullopt, QColor(Qt::green));
  EXPECT_EQ(zeroWithStatus.corner(), QelDockItem::Corner::statusDot);
  QelDockItem plain(QStringLiteral("Traffic"), "plus");
  EXPECT_EQ(plain.corner(), QelDockItem::Corner::nothing);
  // Only lower bounds are checked, so a wider or taller hint passes as well.
  EXPECT_GE(plain.sizeHint().width(), 64);
  EXPECT_GE(plain.sizeHint().height(), 36);

  // The badge is drawn: amber without a colour of its own.
  withBoth.resize(withBoth.sizeHint());
  const QImage picture = qelSaveScreenshot(withBoth, QStringLiteral("dock_item_badge"));
  // The amber is resolved against the item's own palette, so the search looks for the shade of the
  // appearance the item is drawn in.
  const QColor amber = QelTheme::aircraftTint.resolved(withBoth.palette());
  bool sawAmber = false;
  // Starts one past the last row so that the first match always lowers it. With no match it would
  // stay at the picture's height and still pass the check for being above 0, which is why sawAmber
  // is checked separately.
  int topAmberRow = picture.height();
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (QColor(picture.pixel(x, y)).rgb() == amber.rgb()) {
        // The comparison is exact, so blended pixels along the badge's rounded edge do not count.
        // The row found is the topmost one that holds pure amber; a result of 0 would mean the
        // solid part of the badge touches the item's upper edge.
        sawAmber = true;
        topAmberRow = std::min(topAmberRow, y);
      }
  EXPECT_TRUE(sawAmber);
  // The whole badge lies inside the item: its rounded top is not cut by the item's edge.
  EXPECT_GT(topAmberRow, 0);
}

TEST_F(WidgetsControls, CapsuleButtonOpacityFollowsEnabledAndPressed) {
  EXPECT_DOUBLE_EQ(QelCapsuleButtonStyle::opacity(true, false), 1.0);
  EXPECT_DOUBLE_EQ(QelCapsuleButtonStyle::opacity(true, true), 0.7);
  EXPECT_DOUBLE_EQ(QelCapsuleButtonStyle::opacity(false, false), 0.4);
  // Disabled decides alone: a button that is both disabled and pressed stays at 0.4 and is not
  // dimmed again to 0.4 * 0.7 = 0.28.
  EXPECT_DOUBLE_EQ(QelCapsuleButtonStyle::opacity(false, true), 0.4);

  // The prominences differ only in ink and fill.
  QelCapsuleButton primary(QStringLiteral("Add Receiver"), "plus", QelCapsuleButtonStyle::Prominence::primary);
  QelCapsuleButton secondary(QStringLiteral("Add Receiver"), "plus", QelCapsuleButtonStyle::Prominence::secondary);
  // With the same size hint and font, a button can change prominence without moving the layout
  // around it.
  EXPECT_EQ(primary.sizeHint(), secondary.sizeHint());
  EXPECT_EQ(primary.font(), secondary.font());
  EXPECT_EQ(QelCapsuleButton::foreground(QelCapsuleButtonStyle::Prominence::primary, primary.palette()),
            QelTheme::onAccent());
  EXPECT_GE(primary.sizeHint().height(), 24);
}

TEST_F(WidgetsControls, PressAndReleasePlayOnThePressSpring) {
  QToolButton button;
  auto* feedback = new QelPressFeedback(&button);
  // The animation is looked up as a QObject child of the feedback, so it must stay parented there
  // for this test to reach it. A null result ends the test before the pointer is used.
  auto* spring = feedback->findChild<QVariantAnimation*>();
  ASSERT_NE(spring, nullptr);
  // The signal is emitted by hand, with no mouse event and without setting the button's down
  // state. The feedback therefore has to start from the signal alone.
  Q_EMIT button.pressed();
  EXPECT_EQ(spring->duration(), kQelPressSpring.durationMs);
  // Stepped by hand: the way down follows the spring, passing the pressed size a little.
  for (const double fraction : {0.1, 0.25, 0.5, 1.0}) {
    // setCurrentTime updates the animation's value at once, so no event loop or real waiting is
    // involved. The cast drops any part of a millisecond, so the 1e-9 comparison relies on these
    // fractions of the duration falling on whole milliseconds.
    spring->setCurrentTime(int(fraction * kQelPressSpring.durationMs));
    EXPECT_NEAR(feedback->progress(), kQelPressSpring.at(fraction), 1e-9) << fraction;
  }
  // The loop's last step, 1.0, has left the spring at its end, where progress is 1 and the scale
  // is the pressed one.
  EXPECT_DOUBLE_EQ(feedback->scale(), QelPressableStyle::pressedScale);
  // Winds the animation back to its middle, where the spring has already run past its target:
  // progress above 1 is the overshoot, not an error.
  spring->setCurrentTime(int(0.5 * kQelPressSpring.durationMs));
  EXPECT_GT(feedback->progress(), 1.0);
  // Back to the end before letting go. The release check below expects a way back that starts from
  // a progress of 1, and starting from the overshoot would shift its values.
  spring->setCurrentTime(kQelPressSpring.durationMs);

  // Let go: back to rest on the same spring.
  Q_EMIT button.released();
  spring->setCurrentTime(int(0.25 * kQelPressSpring.durationMs));
  // On the way back progress runs from 1 to 0, so it is the mirror of the press: one minus the
  // spring's value at the same fraction.
  EXPECT_NEAR(feedback->progress(), 1 - kQelPressSpring.at(0.25), 1e-9);
  spring->setCurrentTime(kQelPressSpring.durationMs);
  EXPECT_DOUBLE_EQ(feedback->scale(), 1.0);
  EXPECT_DOUBLE_EQ(feedback->opacity(), 1.0);
}

TEST_F(WidgetsControls, EscapeRunsTheCloseButtonOfAPanelHeader) {
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* header = new QelPanelHeader(QStringLiteral("Traffic"), std::nullopt, &window);
  column->addWidget(header);
  window.show();
  // windowHandle() stays null until the native window has been created, so it is tested before
  // isExposed(). The handle is needed further down as the receiver of the key events.
  ASSERT_TRUE(qelProcessEventsUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
  // A header made without a subtitle has no subtitle label at all, so code that asks for one must
  // expect null.
  EXPECT_EQ(header->subtitleLabel(), nullptr);
  EXPECT_EQ(qelChild<QelCloseButton>(header, "closeButton")->accessibleName(), QStringLiteral("Close"));
  int closes = 0;
  QObject::connect(header, &QelPanelHeader::closeRequested, [&] { ++closes; });
  window.activateWindow();
  qelProcessEventsUntil([&] { return QApplication::activeWindow() == &window; });
  QWindow* handle = window.windowHandle();
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  // The key goes to the native window, not to the header or its button, so the route from the
  // window to the close button is part of what is tested.
  QCoreApplication::sendEvent(handle, &down);
  QCoreApplication::sendEvent(handle, &up);
  // One stroke is a press and a release, and together they must ask for a single close.
  EXPECT_EQ(closes, 1);
}

TEST_F(WidgetsControls, ClusterButtonsCarryTheirTitleAsTooltipAndAccessibleName) {
  QelControlCluster cluster;
  auto* button = new QelClusterButton(QStringLiteral("Zoom In"), "plus", &cluster);
  cluster.addWidget(button);
  EXPECT_EQ(button->toolTip(), QStringLiteral("Zoom In"));
  EXPECT_EQ(button->accessibleName(), QStringLiteral("Zoom In"));
  // Checked before the cluster is resized or shown, so the 32 by 32 size has to come from the
  // button itself and its place in the cluster, not from a later layout pass.
  EXPECT_EQ(button->size(), QSize(32, 32));
  cluster.resize(cluster.sizeHint());
  const QImage picture = qelSaveScreenshot(cluster, QStringLiteral("control_cluster"));
  EXPECT_TRUE(qelHasDrawing(picture, picture.rect()));
}

TEST_F(WidgetsControls, ToggleTileFlipsOnEachClickAndReportsOnOff) {
  QelToggleTile tile(QStringLiteral("Labels"), "plus", false);
  tile.resize(tile.sizeHint());
  EXPECT_EQ(tile.accessibleValue(), QStringLiteral("Off"));
  // click() acts before it returns, so the state and the spoken value can be read on the next
  // line. Two clicks bring the tile back to where it began.
  tile.click();
  EXPECT_TRUE(tile.isOn());
  EXPECT_EQ(tile.accessibleValue(), QStringLiteral("On"));
  tile.click();
  EXPECT_FALSE(tile.isOn());
}

TEST_F(WidgetsControls, SearchFieldOffersClearForAnyTextAndClearsIt) {
  QelSearchField field(QStringLiteral("Search"));
  field.show();
  // isHidden() tells whether the button itself is hidden, whereas isVisible() would also depend on
  // its parents being on screen.
  EXPECT_TRUE(qelChild<QToolButton>(field, "clearButton")->isHidden());
  // A single blank counts as text: the field does not trim before deciding whether to offer the
  // clear button.
  field.setText(QStringLiteral(" "));
  EXPECT_FALSE(qelChild<QToolButton>(field, "clearButton")->isHidden());
  EXPECT_EQ(qelChild<QToolButton>(field, "clearButton")->accessibleName(), QStringLiteral("Clear"));
  // A start value the field never reports. If clearing sent no signal it would still be here, and
  // the comparison after the click would fail. The connection is made after the blank was set, so
  // only the clearing is recorded.
  QString last = QStringLiteral("unset");
  QObject::connect(&field, &QelSearchField::textChanged, [&](const QString& text) { last = text; });
  qelChild<QToolButton>(field, "clearButton")->click();
  EXPECT_EQ(field.text(), QString());
  EXPECT_EQ(last, QString());
  EXPECT_TRUE(qelChild<QToolButton>(field, "clearButton")->isHidden());
  EXPECT_EQ(qelChild<QLineEdit>(field, "lineEdit")->placeholderText(), QStringLiteral("Search"));
}

TEST_F(WidgetsControls, MetricShowsADashWithoutValueAndShrinksLongValuesTo80Percent) {
  QelMetric empty(QStringLiteral("Altitude"), std::nullopt, std::nullopt);
  EXPECT_EQ(qelChild<QLabel>(empty, "valueLabel")->text(), QStringLiteral("\u2014"));
  EXPECT_FALSE(empty.hasValue());
  EXPECT_TRUE(qelChild<QLabel>(empty, "detailLabel")->isHidden());

  QFont font;
  font.setPointSizeF(20);
  const QString text = QStringLiteral("A rather long value for a small metric");
  // At 10000 wide the text fits and keeps its 20 points. At 10 it cannot fit, yet the size stops
  // at 0.8 * 20 = 16, so callers must still cope with text wider than the room given.
  const double wide = QelMetric::fittingPointSize(text, font, 10000);
  const double narrow = QelMetric::fittingPointSize(text, font, 10);
  EXPECT_DOUBLE_EQ(wide, 20);
  EXPECT_DOUBLE_EQ(narrow, 16);
}

// A metric's value can be selected with the mouse once the pointer is over it, as a label's text
// usually can, without making every value a Tab stop.
TEST_F(WidgetsControls, AMetricsValueIsSelectableWhileThePointerIsOverIt) {
  QelMetric metric(QStringLiteral("Altitude"), QStringLiteral("20,420 ft"), std::nullopt);
  auto* value = qelChild<QLabel>(metric, "valueLabel");
  EXPECT_EQ(value->focusPolicy(), Qt::NoFocus);
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), value->mapToGlobal(QPointF(2, 2)));
  // sendEvent delivers the event before it returns, so the label's flags can be read right after
  // it, without moving a real pointer.
  QCoreApplication::sendEvent(value, &enter);
  EXPECT_TRUE(value->textInteractionFlags() & Qt::TextSelectableByMouse);
  // Six characters from position 0 cover "20,420" and leave out the unit. The selection is made
  // before the leave event, because a leave with text selected must not switch selection off.
  value->setSelection(0, 6);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(value, &leave);
  EXPECT_EQ(value->selectedText(), QStringLiteral("20,420")) << "a selection left in it stays";
  EXPECT_TRUE(value->textInteractionFlags() & Qt::TextSelectableByMouse);
}

// The system's appearance changes while the controls are on screen: the colours a control made
// for itself (the metric's value and dash ink, the search field's clear icon) follow it.
TEST_F(WidgetsControls, MetricAndSearchFieldFollowALiveAppearanceChange) {
  const QPalette light = QApplication::palette();
  // The application's palette is shared by the whole process, so the old one is put back even if
  // the test returns early. It is declared before the window and so destroyed after it: the
  // widgets are gone by the time the palette is restored.
  struct RestorePalette {
    QPalette palette;
    ~RestorePalette() { QApplication::setPalette(palette); }
  } restore{light};
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  // These widgets are made without a parent; adding them to the window's layout hands them to the
  // window, which deletes them.
  auto* value = new QelMetric(QStringLiteral("Altitude"), QStringLiteral("12,000 ft"), std::nullopt);
  auto* dash = new QelMetric(QStringLiteral("Speed"), std::nullopt, std::nullopt);
  auto* search = new QelSearchField(QStringLiteral("Search"));
  column->addWidget(value);
  column->addWidget(dash);
  column->addWidget(search);
  // The clear button is offered only while there is text, so the field is filled before its icon
  // is examined.
  search->setText(QStringLiteral("KLM"));
  window.show();

  const auto valueInk = [](const QelMetric* metric) {
    return qelChild<QLabel>(metric, "valueLabel")->palette().color(QPalette::WindowText);
  };
  // The colour of the icon's most opaque pixel.
  const auto clearIconInk = [search] {
    const QImage icon = qelChild<QToolButton>(search, "clearButton")->icon().pixmap(QSize(32, 32)).toImage();
    // Starts at alpha 0 and is replaced only by a strictly higher alpha, so among equally opaque
    // pixels the first one found stays. Faint edge pixels are passed over because their colour is
    // rounded more coarsely.
    QColor ink(Qt::transparent);
    for (int y = 0; y < icon.height(); ++y)
      for (int x = 0; x < icon.width(); ++x)
        if (icon.pixelColor(x, y).alpha() > ink.alpha()) ink = icon.pixelColor(x, y);
    return ink;
  };
  // Dark first, then back to the saved palette, so the controls must follow a change in both
  // directions and not just the first one.
  for (const QPalette& palette : {qelDarkTestPalette(), light}) {
    QApplication::setPalette(palette);
    QCoreApplication::processEvents();
    const QColor text = palette.color(QPalette::WindowText);
    QColor tertiary = text;
    // The dash of a metric without a value is the text colour at 0.35 opacity. It is compared
    // exactly, alpha included.
    tertiary.setAlphaF(0.35);
    EXPECT_EQ(valueInk(value), text);
    EXPECT_EQ(valueInk(dash), tertiary);
    const QColor icon = clearIconInk();
    // The icon has gone through a pixmap and an image, so each channel may be off by 3. Its
    // opacity is not compared.
    EXPECT_NEAR(icon.red(), text.red(), 3);
    EXPECT_NEAR(icon.green(), text.green(), 3);
    EXPECT_NEAR(icon.blue(), text.blue(), 3);
  }

  // Values set after the change are inked from the palette in force.
  QApplication::setPalette(qelDarkTestPalette());
  QCoreApplication::processEvents();
  const QColor dark = qelDarkTestPalette().color(QPalette::WindowText);
  // The two metrics swap roles: the one showing a dash gains a value and must go to full ink, and
  // the other loses its value and must fade to the dash's ink. Both are read straight after
  // setValue, with no events processed in between.
  dash->setValue(QStringLiteral("420 kt"));
  EXPECT_EQ(valueInk(dash), dark);
  value->setValue(std::nullopt);
  QColor darkTertiary = dark;
  darkTertiary.setAlphaF(0.35);
  EXPECT_EQ(valueInk(value), darkTertiary);
}

TEST_F(WidgetsControls, CardPaintsItsGlassSurface) {
  QelCard card;
  card.addWidget(new QLabel(QStringLiteral("Inside"), &card));
  card.resize(200, 100);
  const QImage picture = qelSaveScreenshot(card, QStringLiteral("card"));
  EXPECT_TRUE(qelHasDrawing(picture, picture.rect()));
  EXPECT_EQ(card.contentLayout()->spacing(), 12);
  // With 16 on each side, a 200 by 100 area leaves 168 by 68 for the content.
  EXPECT_EQ(card.contentLayout()->contentsMargins(), QMargins(16, 16, 16, 16));
}

// Outside text stays text; a lighter tone is the palette's text colour at that opacity, and full
// opacity leaves the inherited palette alone.
TEST_F(WidgetsControls, PlainLabelNeverReadsMarkupAndSetsOnlyTheToneAskedFor) {
  QWidget parent;
  QPalette palette = parent.palette();
  // An ink unlike a usual default, so a match further down shows that the colour came from the
  // parent.
  palette.setColor(QPalette::WindowText, QColor(20, 40, 60));
  parent.setPalette(palette);
  QFont font;
  font.setPointSizeF(17);
  auto* label = QelPlainLabel::make(QStringLiteral("<b>Ship</b>"), font, &parent);
  EXPECT_EQ(label->parentWidget(), &parent);
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_EQ(label->font().pointSizeF(), 17);
  // Qt sets this attribute when a widget is given a palette of its own. Its absence shows that the
  // label simply inherits, and so will follow later changes of the parent's palette.
  EXPECT_FALSE(label->testAttribute(Qt::WA_SetPalette));
  EXPECT_EQ(QelPlainLabel::make(QStringLiteral("<i>x</i>"))->textFormat(), Qt::PlainText);

  struct Case {
    double opacity;
    bool secondary;
    double alpha;
  };
  // The first case gets its tone from the opacity passed to make(). The second is made at full
  // opacity and then set to secondary, which brings it to 0.55.
  for (const Case& c : {Case{0.3, false, 0.3}, Case{1.0, true, 0.55}}) {
    auto* toned = QelPlainLabel::make(QStringLiteral("Port"), font, &parent, c.opacity);
    if (c.secondary) QelPlainLabel::setSecondary(toned);
    const QColor ink = toned->palette().color(QPalette::WindowText);
    // rgb() leaves the alpha out, so this checks only that the hue is the parent's; the opacity is
    // checked on its own, with room for rounding.
    EXPECT_EQ(ink.rgb(), QColor(20, 40, 60).rgb()) << c.opacity;
    EXPECT_NEAR(ink.alphaF(), c.alpha, 0.01) << c.opacity;
  }
}

}  // namespace
