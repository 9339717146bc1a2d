/*
 * Chooses between two ways of drawing a feed: kindBadge() returns options when a kind badge stands
 * for it, and otherwise the static paint draws a tinted circle with a symbol. The widget leaves
 * room around the badge as the kind badge asks, and paintEvent passes the resulting square to that
 * same paint routine.
 */
#include "ui/controls/feed_badge.h"

#include <QtGui/QPainter>
#include <QtGui/QPalette>

#include <cmath>

#include "model/source_type.h"
#include "ui/controls/feed_color.h"
#include "ui/controls/symbols.h"

std::optional<std::string_view> qelFeedSymbolName(QelFeed feed) {
  switch (feed) {
    case QelFeed::fisb: return "cloud.sun.rain.fill";
    case QelFeed::acars:
    case QelFeed::vdl2: return "text.bubble";
    default: return std::nullopt;
  }
}

QelFeedBadge::QelFeedBadge(QelFeed feed, bool isQuiet, double size, QWidget* parent)
    : QWidget(parent), feed_(feed), isQuiet_(isQuiet), size_(size) {
  setFocusPolicy(Qt::NoFocus);
  // Mouse events go through to the widget beneath, so a badge placed on a row does not swallow its
  // clicks.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(sizeHint());
}

QRectF QelFeedBadge::square() const {
  const double room = QelKindBadge::markRoom(size_);
  // A size that is zero, negative or not a number gives an empty square instead of an inverted
  // one.
  return QRectF(room, room, size_ > 0 ? size_ : 0, size_ > 0 ? size_ : 0);
}

QSize QelFeedBadge::sizeHint() const {
  const double size = size_ > 0 ? size_ : 0;
  // Room is added on both sides and the sum rounded up: a size of 20 with a room of 2.2 would need
  // 24.4 and get 25.
  const int side = int(std::ceil(size + 2 * QelKindBadge::markRoom(size_)));
  return QSize(side, side);
}

std::optional<QelKindBadge::Options> QelFeedBadge::kindBadge(QelFeed feed, bool isQuiet, double size) {
  const auto kind = qelFeedTrackKind(feed);
  // Datalink feeds are turned away even if they have a track kind, so that their own symbol is
  // shown.
  if (!kind || qelFeedIsDatalink(feed)) return std::nullopt;
  QelKindBadge::Options options;
  options.kind = *kind;
  options.isQuiet = isQuiet;
  options.size = size;
  return options;
}

void QelFeedBadge::paint(QPainter& painter, const QRectF& frame, QelFeed feed, bool isQuiet, double size,
                         const QPalette& palette) {
  if (const auto options = kindBadge(feed, isQuiet, size)) {
    QelKindBadge::paint(painter, frame, *options, palette);
    return;
  }
  // Written as a negated test so that NaN is refused along with zero and negative sizes; infinity
  // needs the second check.
  if (!(size > 0) || !std::isfinite(size)) return;
  const QColor color = isQuiet ? QelTheme::neutralTint.resolved(palette) : qelFeedColor(feed, palette);
  const QRectF square(frame.center().x() - size / 2, frame.center().y() - size / 2, size, size);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = color;
  fill.setAlphaF(0.16f);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawEllipse(square);
  // Semibold, in the box a symbol of that point size covers (as the kind badge's symbols).
  const double side = symbolPointSize(size) * 1.2;
  const QRectF box(square.center().x() - side / 2, square.center().y() - side / 2, side, side);
  QelSymbols::paint(painter, qelFeedSymbolName(feed).value_or(""), box, color, 1.3);
  painter.restore();
}

void QelFeedBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The static paint sees the painter but no widget, so the reading direction has to travel with
  // the painter.
  painter.setLayoutDirection(layoutDirection());
  paint(painter, square(), feed_, isQuiet_, size_, palette());
}
