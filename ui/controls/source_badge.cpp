/*
 * Shows a source type as one of two badge styles, both as a widget and through a static paint()
 * for use without one. choice() makes the decision, and paint() passes the result to QelFeedBadge
 * or QelKindBadge, which do the drawing. The margin from markRoom() goes into both square() and
 * sizeHint(), which keeps the square centred in the fixed-size widget.
 */
#include "ui/controls/source_badge.h"

#include <QtGui/QPainter>

#include <cmath>

#include "ui/controls/feed_badge.h"

QelSourceBadge::QelSourceBadge(QelNetworkConfigType type, bool isQuiet, double size, QWidget* parent)
    : QWidget(parent), type_(type), isQuiet_(isQuiet), size_(size) {
  setFocusPolicy(Qt::NoFocus);
  // Clicks pass through to what lies beneath, so the badge does not block a row it sits on.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(sizeHint());
}

QRectF QelSourceBadge::square() const {
  const double room = QelKindBadge::markRoom(size_);
  // A zero or negative size gives an empty square, never one with negative sides.
  return QRectF(room, room, size_ > 0 ? size_ : 0, size_ > 0 ? size_ : 0);
}

QSize QelSourceBadge::sizeHint() const {
  const double size = size_ > 0 ? size_ : 0;
  const int side = int(std::ceil(size + 2 * QelKindBadge::markRoom(size_)));
  return QSize(side, side);
}

QelSourceBadge::Choice QelSourceBadge::choice(QelNetworkConfigType type, bool isQuiet, double size) {
  // Types that have a feed are answered here, so the switch below matters only for the others.
  if (const auto feed = qelNetworkConfigTypeFeed(type)) return *feed;
  QelKindBadge::Options options;
  options.isQuiet = isQuiet;
  options.size = size;
  options.isInternet = true;
  using T = QelNetworkConfigType;
  switch (type) {
    case T::aprsIs: options.kind = QelTrackKind::station; break;
    case T::aisInternet: options.kind = QelTrackKind::vessel; break;
    case T::gtfsRealtime: options.kind = QelTrackKind::transit; break;
    case T::ognAprs:
      // Type 1, the glider, so that the glider network shows a glider rather than the fallback.
      options.kind = QelTrackKind::glider;
      options.aircraftType = 1;
      break;
    // A type without a case of its own is shown as an aircraft.
    default: options.kind = QelTrackKind::aircraft; break;
  }
  return options;
}

void QelSourceBadge::paint(QPainter& painter, const QRectF& frame, QelNetworkConfigType type, bool isQuiet,
                           double size, const QPalette& palette) {
  const Choice chosen = choice(type, isQuiet, size);
  if (const auto* feed = std::get_if<QelFeed>(&chosen))
    QelFeedBadge::paint(painter, frame, *feed, isQuiet, size, palette);
  else
    QelKindBadge::paint(painter, frame, std::get<QelKindBadge::Options>(chosen), palette);
}

void QelSourceBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setLayoutDirection(layoutDirection());
  paint(painter, square(), type_, isQuiet_, size_, palette());
}
