/*
 * Runs a card's slide and fade as one parallel group, recorded in motions_. bringIn() and
 * takeOut() first stop whatever the card is doing, then start a new group whose finished handler
 * tidies up: an arrived card without a shadow loses the fade effect, a departed one is deleted.
 * moveRest() and finish() act on groups still running.
 */
#include "ui/main_window/card_transition.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QParallelAnimationGroup>
#include <QtCore/QPropertyAnimation>
#include <QtWidgets/QWidget>

#include <algorithm>

#include "ui/controls/spring.h"
#include "ui/main_window/card_fade_effect.h"

QelCardTransition::QelCardTransition(QObject* parent) : QObject(parent) {}

QPropertyAnimation* QelCardTransition::animate(QObject* target, const char* property, const QVariant& from,
                                               const QVariant& to) {
  auto* animation = new QPropertyAnimation(target, property);
  animation->setDuration(kQelCardSpring.durationMs);
  animation->setStartValue(from);
  animation->setEndValue(to);
  animation->setEasingCurve(qelSpringCurve<kQelCardSpring>());
  return animation;
}

void QelCardTransition::bringIn(QWidget& card) {
  stop(&card);
  QelCardFadeEffect* fade = QelCardFadeEffect::install(card);
  const QPoint rest = card.pos();
  auto* group = new QParallelAnimationGroup(this);
  // The start lies a full card height up: a card 300 high that rests at y 14 moves from -300 to
  // 14, its bottom edge first level with the parent's top.
  QPropertyAnimation* slide = animate(&card, "pos", QPoint(rest.x(), -card.height()), rest);
  group->addAnimation(slide);
  group->addAnimation(animate(fade, "opacity", 0.0, 1.0));
  fade->setOpacity(0);
  card.move(rest.x(), -card.height());
  QPointer<QWidget> guard(&card);
  connect(group, &QAbstractAnimation::finished, this, [guard] {
    if (!guard) return;
    // A card without a shadow of its own draws directly again.
    auto* effect = qobject_cast<QelCardFadeEffect*>(guard->graphicsEffect());
    if (effect && !effect->hasShadow()) guard->setGraphicsEffect(nullptr);
  });
  // Called before the push: the new group is not running yet, and forgetEnded() would drop its
  // entry.
  forgetEnded();
  motions_.push_back(Motion{&card, group, slide, true});
  group->start(QAbstractAnimation::DeleteWhenStopped);
}

void QelCardTransition::takeOut(QWidget* card) {
  if (!card) return;
  stop(card);
  card->setAttribute(Qt::WA_TransparentForMouseEvents);
  QelCardFadeEffect* fade = QelCardFadeEffect::install(*card);
  auto* group = new QParallelAnimationGroup(this);
  QPropertyAnimation* slide = animate(card, "pos", card->pos(), QPoint(card->x(), -card->height()));
  group->addAnimation(slide);
  // A card caught at opacity 0.4 fades from 0.4, since install() hands back the effect it already
  // carries.
  group->addAnimation(animate(fade, "opacity", fade->opacity(), 0.0));
  QPointer<QWidget> guard(card);
  connect(group, &QAbstractAnimation::finished, this, [guard] {
    if (!guard) return;
    guard->hide();
    guard->deleteLater();
  });
  forgetEnded();
  motions_.push_back(Motion{card, group, slide, false});
  group->start(QAbstractAnimation::DeleteWhenStopped);
}

void QelCardTransition::moveRest(QWidget& card, QPoint rest) {
  for (const Motion& motion : motions_)
    if (motion.card == &card && motion.comingIn && motion.slide && motion.group &&
        motion.group->state() == QAbstractAnimation::Running) {
      // Only the end changes: the slide keeps its start and elapsed time and heads for the new
      // place.
      motion.slide->setEndValue(rest);
      return;
    }
  card.move(rest);
}

bool QelCardTransition::isMovingIn(const QWidget& card) const {
  return std::any_of(motions_.begin(), motions_.end(), [&card](const Motion& motion) {
    return motion.card == &card && motion.comingIn && motion.group &&
           motion.group->state() == QAbstractAnimation::Running;
  });
}

void QelCardTransition::stop(QWidget* card) {
  // A card changes direction from where it stands now.
  for (Motion& motion : motions_)
    if (motion.card == card && motion.group) {
      // Disconnected first, so that stopping cannot run the handler that hides and deletes a
      // leaving card.
      motion.group->disconnect(this);
      motion.group->stop();
    }
  forgetEnded();
}

std::vector<QAbstractAnimation*> QelCardTransition::running() const {
  std::vector<QAbstractAnimation*> running;
  for (const Motion& motion : motions_)
    if (motion.group && motion.group->state() == QAbstractAnimation::Running) running.push_back(motion.group);
  return running;
}

void QelCardTransition::finish() {
  // Reaching its end stops a group and runs its finished handler, so leaving cards are hidden and
  // queued for deletion here too.
  for (QAbstractAnimation* animation : running()) animation->setCurrentTime(animation->totalDuration());
  forgetEnded();
}

void QelCardTransition::forgetEnded() {
  // DeleteWhenStopped deletes a group only later, so a pointer still set can belong to an ended
  // group.
  std::erase_if(motions_, [](const Motion& motion) {
    return !motion.group || motion.group->state() != QAbstractAnimation::Running;
  });
}
