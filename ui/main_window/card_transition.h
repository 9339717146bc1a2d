#pragma once
// Brings a card floating over a map in and takes it out again: it moves in from above its
// parent's top edge while it fades in, and leaves the same way, on the card spring (kQelCardSpring:
// it settles without a visible overshoot). The card keeps its drop shadow while it fades
// (QelCardFadeEffect). A card that leaves ignores the mouse at once and is deleted once it is
// gone. Main thread.

#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QPointer>

#include <vector>

class QAbstractAnimation;
class QPropertyAnimation;
class QWidget;

class QelCardTransition : public QObject {
  Q_OBJECT

 public:
  explicit QelCardTransition(QObject* parent = nullptr);

  // `card` stands at its resting place: it starts above its parent's top edge, transparent.
  void bringIn(QWidget& card);
  // Takes `card` out from wherever it stands now, then deletes it.
  void takeOut(QWidget* card);
  // Moves the resting place of a card still moving in (the layout changed meanwhile); a card that
  // is not moving in is simply moved there.
  void moveRest(QWidget& card, QPoint rest);
  bool isMovingIn(const QWidget& card) const;

  // The running animations; finish() jumps them all to their end, as if they had played out.
  std::vector<QAbstractAnimation*> running() const;
  void finish();

 private:
  struct Motion {
    QPointer<QWidget> card;
    QPointer<QAbstractAnimation> group;
    QPointer<QPropertyAnimation> slide;
    bool comingIn = false;
  };

  void stop(QWidget* card);
  QPropertyAnimation* animate(QObject* target, const char* property, const QVariant& from, const QVariant& to);
  void forgetEnded();

  std::vector<Motion> motions_;
};
