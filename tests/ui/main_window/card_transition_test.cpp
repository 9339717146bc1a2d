// The card transition: a card brought in from above its parent's top edge to its place, faded in
// with its shadow kept, a card taken out from wherever it stands and deleted, and a resting place
// that moves while the card is still coming in. Every animation is driven to
// its end by finish(), never waited for.

#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtWidgets/QApplication>

#include "tests/support/app_fixtures.h"
#include "ui/controls/card.h"
#include "ui/main_window/card_fade_effect.h"
#include "ui/main_window/card_transition.h"

namespace {

class WidgetsCardTransition : public ::testing::Test, public QelWidgetsTestApplication {
 protected:
  WidgetsCardTransition() {
    parent.resize(600, 400);
    card = new QelCard(&parent);
    card->setGeometry(14, 14, 340, 200);
  }

  QWidget parent;
  QPointer<QelCard> card;
  QelCardTransition transition;
};

TEST_F(WidgetsCardTransition, BringsACardDownToItsPlaceAndTakesItOutAgain) {
  const bool hadShadow = qobject_cast<QGraphicsDropShadowEffect*>(card->graphicsEffect()) != nullptr;
  transition.bringIn(*card);
  EXPECT_EQ(card->pos(), QPoint(14, -200));  // just above the top edge
  auto* fade = qobject_cast<QelCardFadeEffect*>(card->graphicsEffect());
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->opacity(), 0);
  EXPECT_EQ(fade->hasShadow(), hadShadow);
  EXPECT_TRUE(transition.isMovingIn(*card));
  // The layout moves the place meanwhile: the card comes to rest at the new one.
  transition.moveRest(*card, QPoint(14, 40));
  transition.finish();
  EXPECT_EQ(card->pos(), QPoint(14, 40));
  EXPECT_FALSE(transition.isMovingIn(*card));
  if (auto* effect = qobject_cast<QelCardFadeEffect*>(card->graphicsEffect())) {
    EXPECT_EQ(effect->opacity(), 1);
  }
  transition.moveRest(*card, QPoint(14, 14));  // at rest: simply moved
  EXPECT_EQ(card->pos(), QPoint(14, 14));

  card->show();
  transition.takeOut(card);
  EXPECT_TRUE(card->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_FALSE(transition.running().empty());
  transition.finish();
  ASSERT_TRUE(card);
  EXPECT_FALSE(card->isVisibleTo(&parent));
  EXPECT_EQ(card->pos(), QPoint(14, -200));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(card);
  EXPECT_TRUE(transition.running().empty());
}

TEST_F(WidgetsCardTransition, ACardTakenOutWhileComingInLeavesFromWhereItStands) {
  transition.bringIn(*card);
  transition.takeOut(card);
  EXPECT_EQ(transition.running().size(), 1u);  // the way in stopped
  transition.finish();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(card);
}

}  // namespace
