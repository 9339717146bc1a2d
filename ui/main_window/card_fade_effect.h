#pragma once
// Fades a floating card in or out without losing its drop shadow: Qt lets a widget carry one
// graphics effect, and the cards already carry their shadow as that effect. This effect draws the
// same shadow (taken over from the card) and the card under one opacity. A card that had no
// shadow gets none.

#include <QtWidgets/QGraphicsDropShadowEffect>

class QelCardFadeEffect : public QGraphicsDropShadowEffect {
  Q_OBJECT
  Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)

 public:
  // Takes over the shadow of `card`'s current effect, if that is a drop shadow, and installs
  // itself as the card's effect (which deletes the old one).
  static QelCardFadeEffect* install(QWidget& card);

  qreal opacity() const { return opacity_; }
  void setOpacity(qreal opacity);
  bool hasShadow() const { return hasShadow_; }

 protected:
  void draw(QPainter* painter) override;

 private:
  explicit QelCardFadeEffect(QObject* parent);

  qreal opacity_ = 1;
  bool hasShadow_ = false;
};
