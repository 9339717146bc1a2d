// The welcome card: its texts, one signal per action, wrapping at the card column's width, and a
// grabbed picture.

#include <gtest/gtest.h>

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include "tests/support/app_fixtures.h"
#include "tests/support/find_child.h"
#include "ui/controls/capsule_button.h"
#include "ui/main_window/welcome_card.h"

namespace {

// Checks the welcome card from outside: a test builds a card on the stack, finds its children by
// object name and then clicks or reads them. The names are therefore part of what is tested, and
// renaming a child breaks the lookup. The fixture's constructor sets up the application first,
// because Qt can't create a widget without one. The tests share no other state.
class WidgetsWelcomeCard : public ::testing::Test {
 protected:
  WidgetsWelcomeCard() { qelEnsureWidgetsTestApplication(); }
};

TEST_F(WidgetsWelcomeCard, EachActionEmitsExactlyItsOwnSignal) {
  QelWelcomeCard card;
  int receiver = 0, guide = 0, internet = 0;
  QObject::connect(&card, &QelWelcomeCard::addReceiverRequested, [&] { ++receiver; });
  QObject::connect(&card, &QelWelcomeCard::setupGuideRequested, [&] { ++guide; });
  QObject::connect(&card, &QelWelcomeCard::addInternetSourceRequested, [&] { ++internet; });
  // The counts add up across the clicks, and all three are compared after each one. After the
  // second click, (1, 1, 0) shows both that the guide signal came once and that the receiver
  // signal didn't come again.
  qelChild<QelCapsuleButton>(card, "addReceiverButton")->click();
  EXPECT_EQ(std::tuple(receiver, guide, internet), std::tuple(1, 0, 0));
  qelChild<QelCapsuleButton>(card, "setupGuideButton")->click();
  EXPECT_EQ(std::tuple(receiver, guide, internet), std::tuple(1, 1, 0));
  qelChild<QPushButton>(card, "welcomeInternetLink")->click();
  EXPECT_EQ(std::tuple(receiver, guide, internet), std::tuple(1, 1, 1));
}

TEST_F(WidgetsWelcomeCard, TextsAndButtonStyles) {
  QelWelcomeCard card;
  EXPECT_EQ(qelChild<QLabel>(card, "titleLabel")->text(), QStringLiteral("Welcome to Tolvane"));
  EXPECT_EQ(qelChild<QLabel>(card, "bodyLabel")->text(),
            QStringLiteral("Connect your receiver to see the aircraft, ships, APRS stations, drones and weather "
                           "balloons around you, on a map that works offline. Or switch on This Device in Sources "
                           "to hear nearby drones over Bluetooth, no receiver needed."));
  EXPECT_EQ(qelChild<QelCapsuleButton>(card, "addReceiverButton")->text(), QStringLiteral("Add Receiver"));
  EXPECT_EQ(qelChild<QelCapsuleButton>(card, "addReceiverButton")->prominence(), QelCapsuleButtonStyle::Prominence::primary);
  EXPECT_EQ(qelChild<QelCapsuleButton>(card, "setupGuideButton")->text(), QStringLiteral("Setup Guide"));
  EXPECT_EQ(qelChild<QelCapsuleButton>(card, "setupGuideButton")->prominence(), QelCapsuleButtonStyle::Prominence::secondary);
  EXPECT_EQ(qelChild<QPushButton>(card, "welcomeInternetLink")->text(), QStringLiteral("No receiver yet? Add an internet source."));
  EXPECT_TRUE(qelChild<QPushButton>(card, "welcomeInternetLink")->font().underline());
}

TEST_F(WidgetsWelcomeCard, BodyWrapsInsteadOfBeingCutAtTheColumnWidth) {
  QelWelcomeCard card;
  // The card is asked for its height at 340 px and then given exactly that size, so the label gets
  // only the room the card itself reckoned with.
  const int height = card.heightForWidth(340);
  card.resize(340, height);
  card.show();
  qelProcessEventsUntil([&] { return card.isVisible(); });
  const QLabel* body = qelChild<QLabel>(card, "bodyLabel");
  EXPECT_TRUE(body->wordWrap());
  // The whole text fits in the label's height at its width.
  EXPECT_GE(body->height(), body->heightForWidth(body->width()));
  // Rules out a text squeezed into one or two lines: with a font 17 px high, the label must be
  // taller than 34 px.
  EXPECT_GT(body->height(), 2 * body->fontMetrics().height());
  // Narrower columns only make the card taller.
  EXPECT_GT(card.heightForWidth(260), height);

  const QImage picture = qelSaveScreenshot(card, QStringLiteral("welcome_card"));
  EXPECT_TRUE(qelHasDrawing(picture, QRect(16, 16, 56, 56)));  // the splash tile
}

}  // namespace
