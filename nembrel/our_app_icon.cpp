/*
 * Paints an app card's two drawn parts, the rounded icon tile and the card's background. The
 * tile's setters only store a value and ask for a repaint, and paintEvent then chooses between
 * image and placeholder from what is stored. The background functions hold no state: look() turns
 * the dark flag into opacities, and paint() uses them to layer shadow, surface, wash and border,
 * back to front, on a painter the caller owns.
 */
#include "nembrel/our_app_icon.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

OurAppIcon::OurAppIcon(QWidget* parent) : QWidget(parent) {
  setFixedSize(kSide, kSide);
  // The name beside it says everything the tile does.
  setAccessibleName(QString());
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OurAppIcon::setImage(const QImage& image) {
  image_ = image;
  update();
}

void OurAppIcon::setName(const QString& name) {
  name_ = name;
  update();
}

void OurAppIcon::setRedacted(bool redacted) {
  redacted_ = redacted;
  update();
}

QString OurAppIcon::placeholderText() const {
  // The empty-name test also guards at(0) below, which must not be called on an empty string.
  if (!image_.isNull() || redacted_ || name_.isEmpty()) return {};
  // The first character as the user sees it, a surrogate pair kept whole.
  const int length = name_.at(0).isHighSurrogate() && name_.size() > 1 ? 2 : 1;
  return name_.left(length);
}

void OurAppIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  QPainterPath tile;
  tile.addRoundedRect(QRectF(0, 0, kSide, kSide), kCornerRadius, kCornerRadius);
  // Until clipping is switched off again, all drawing is cut to the rounded shape, which gives a
  // square image its round corners.
  painter.setClipPath(tile);
  const QColor ink = palette().color(QPalette::WindowText);
  if (!image_.isNull()) {
    // Aspect fill: the image covers the tile, centred, cut at the longer side.
    const QSizeF size = QSizeF(image_.size()).scaled(QSizeF(kSide, kSide), Qt::KeepAspectRatioByExpanding);
    // A 200 x 100 image is scaled to 120 x 60 and starts at x = -30, so 30 units are cut off at
    // the left and at the right.
    painter.drawImage(QRectF((kSide - size.width()) / 2, (kSide - size.height()) / 2, size.width(), size.height()),
                      image_);
  } else {
    QColor fill = ink;
    fill.setAlphaF(0.1);
    painter.fillPath(tile, fill);
    if (const QString text = placeholderText(); !text.isEmpty()) {
      QFont font = this->font();
      font.setPixelSize(25);
      font.setWeight(QFont::DemiBold);
      painter.setFont(font);
      QColor tertiary = ink;
      tertiary.setAlphaF(0.3);
      painter.setPen(tertiary);
      painter.drawText(rect(), Qt::AlignCenter, text);
    }
  }
  painter.setClipping(false);
  QColor border = ink;
  border.setAlphaF(0.1);
  painter.setPen(QPen(border, 0.5));
  painter.setBrush(Qt::NoBrush);
  // The pen is centred on its path, so an inset of half its width keeps the whole stroke inside
  // the tile.
  painter.drawRoundedRect(QRectF(0.25, 0.25, kSide - 0.5, kSide - 0.5), kCornerRadius, kCornerRadius);
}

namespace OurAppCardBackground {

// Lightness runs from 0 to 255: 127 still counts as dark, 128 as light.
bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

Look look(bool dark) {
  if (dark) return {.glowOpacity = 0.45, .washOpacity = 0.2, .borderOpacity = 0.12, .shadowOpacity = 0};
  return {.glowOpacity = 0.32, .washOpacity = 0.1, .borderOpacity = 0.07, .shadowOpacity = 0.07};
}

void paint(QPainter& painter, const QRectF& rect, const std::optional<QImage>& glow, const QColor& tint,
           const QPalette& palette, bool dark) {
  const Look strengths = look(dark);
  painter.save();
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  QPainterPath card;
  card.addRoundedRect(rect, kCornerRadius, kCornerRadius);

  // A soft shadow under the card in a light appearance.
  if (strengths.shadowOpacity > 0) {
    // Four rings of a quarter of the opacity each overlap, so the shadow is densest beside the
    // card and fades outwards. It reaches at most 4 units past the left, right and bottom edges;
    // the rings start 7 to 4 units below the card's top, so none shows above it.
    for (int ring = 1; ring <= 4; ++ring) {
      QColor shadow(0, 0, 0);
      shadow.setAlphaF(strengths.shadowOpacity / 4);
      QPainterPath spread;
      spread.addRoundedRect(rect.adjusted(-ring, 6 - ring + 2, ring, ring), kCornerRadius + ring, kCornerRadius + ring);
      // The card's own shape is cut out because the surface is translucent and would let the
      // shadow darken it.
      painter.fillPath(spread.subtracted(card), shadow);
    }
  }

  // The surface: a material that lets a little of the window through.
  QColor surface = palette.color(QPalette::Base);
  surface.setAlphaF(dark ? 0.55 : 0.85);
  painter.fillPath(card, surface);

  // The wash: strongest at the top, gone at the bottom.
  const QSize size = rect.size().toSize();
  if (!size.isEmpty()) {
    // The wash is built in its own image: the mask step below erases what lies under it, which on
    // the card's painter would include the surface.
    QImage wash(size, QImage::Format_ARGB32_Premultiplied);
    wash.fill(Qt::transparent);
    {
      // The inner scope ends this painter before the finished image is drawn.
      QPainter washPainter(&wash);
      washPainter.setRenderHint(QPainter::SmoothPixmapTransform);
      if (glow && !glow->isNull()) {
        washPainter.setOpacity(strengths.glowOpacity);
        const QSizeF filled = QSizeF(glow->size()).scaled(QSizeF(size), Qt::KeepAspectRatioByExpanding);
        washPainter.drawImage(QRectF((size.width() - filled.width()) / 2, (size.height() - filled.height()) / 2,
                                     filled.width(), filled.height()),
                              *glow);
      } else {
        QColor fill = tint;
        fill.setAlphaF(strengths.washOpacity);
        washPainter.fillRect(wash.rect(), fill);
      }
      // Without this reset the glow's opacity would weaken the mask too.
      washPainter.setOpacity(1);
      // DestinationIn keeps the pixels already drawn and multiplies them by the mask's alpha. At
      // 45% of the height that is 89 of 255, so a dark card's glow of 0.45 is down to about 0.16
      // there.
      washPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      QLinearGradient mask(0, 0, 0, size.height());
      mask.setColorAt(0, QColor(0, 0, 0, 255));
      mask.setColorAt(0.45, QColor(0, 0, 0, qRound(0.35 * 255)));
      mask.setColorAt(1, QColor(0, 0, 0, 0));
      washPainter.fillRect(wash.rect(), mask);
    }
    painter.setClipPath(card);
    painter.drawImage(rect.topLeft(), wash);
    painter.setClipping(false);
  }

  QColor border = palette.color(QPalette::WindowText);
  border.setAlphaF(strengths.borderOpacity);
  painter.setPen(QPen(border, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
  painter.restore();
}

}  // namespace OurAppCardBackground
