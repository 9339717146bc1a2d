/*
 * Draws a card and its shadow under one opacity. install() puts the effect on a card, setOpacity()
 * repaints only on a real change, and draw() leaves a shadowed card to the base class and paints a
 * fading shadowless one itself.
 */
#include "ui/main_window/card_fade_effect.h"

#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <algorithm>

QelCardFadeEffect::QelCardFadeEffect(QObject* parent) : QGraphicsDropShadowEffect(parent) {}

QelCardFadeEffect* QelCardFadeEffect::install(QWidget& card) {
  if (auto* existing = qobject_cast<QelCardFadeEffect*>(card.graphicsEffect())) return existing;
  auto* effect = new QelCardFadeEffect(&card);
  // The shadow is copied before setGraphicsEffect(), which deletes the effect it comes from.
  if (const auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(card.graphicsEffect())) {
    effect->setColor(shadow->color());
    effect->setBlurRadius(shadow->blurRadius());
    effect->setOffset(shadow->offset());
    effect->hasShadow_ = true;
  }
  card.setGraphicsEffect(effect);
  return effect;
}

void QelCardFadeEffect::setOpacity(qreal opacity) {
  opacity = std::clamp<qreal>(opacity, 0, 1);
  if (opacity == opacity_) return;
  opacity_ = opacity;
  update();
}

void QelCardFadeEffect::draw(QPainter* painter) {
  if (opacity_ <= 0) return;
  if (!hasShadow_ && opacity_ >= 1) {
    drawSource(painter);
    return;
  }
  painter->save();
  painter->setOpacity(painter->opacity() * opacity_);
  if (hasShadow_) {
    QGraphicsDropShadowEffect::draw(painter);
  } else {
    // Through a pixmap, so that the opacity covers the card as one picture.
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    // The pixmap's offset is in device coordinates already, so with the painter's own transform
    // left on, the card's position would count twice.
    painter->setWorldTransform(QTransform());
    painter->drawPixmap(offset, pixmap);
  }
  painter->restore();
}
