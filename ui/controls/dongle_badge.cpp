/*
 * Draws a dongle's mark through one static paint routine, which paintEvent calls with the widget's
 * stored values and palette. A role is mapped to a feed and the work passes to QelFeedBadge;
 * without a role the routine draws its own circle and symbol. Role, spare flag and size are set in
 * the constructor and have no setters, so a changed dongle needs a new widget.
 */
#include "ui/controls/dongle_badge.h"

#include <QtGui/QPainter>

#include <cmath>

#include "ui/controls/feed_badge.h"
#include "ui/controls/symbols.h"
#include "ui/theme/theme.h"

QelDongleBadge::QelDongleBadge(std::optional<QelDongleRole> role, bool isSpare, double size, QWidget* parent)
    : QWidget(parent), role_(role), isSpare_(isSpare), size_(size) {
  setFixedSize(sizeHint());
  if (role) setAccessibleName(QString::fromUtf8(qelToString(*role).data(), qsizetype(qelToString(*role).size())));
}

QelFeed QelDongleBadge::feed(QelDongleRole role) {
  switch (role) {
    case QelDongleRole::adsb: return QelFeed::adsb;
    case QelDongleRole::aprs: return QelFeed::aprs;
    case QelDongleRole::ais: return QelFeed::ais;
    case QelDongleRole::acars: return QelFeed::acars;
    case QelDongleRole::vdl2: return QelFeed::vdl2;
    case QelDongleRole::uat: return QelFeed::uat;
    case QelDongleRole::sonde: return QelFeed::sonde;
  }
  // Reached just for a value outside the listed roles.
  return QelFeed::adsb;
}

QSize QelDongleBadge::sizeHint() const {
  // Rounds up so that a fractional size is not cut off: 20.5 gives a side of 21.
  const int side = int(std::ceil(size_));
  return QSize(side, side);
}

void QelDongleBadge::paint(QPainter& painter, const QRectF& frame, std::optional<QelDongleRole> role, bool isSpare,
                           double size, const QPalette& palette) {
  if (role) {
    // The spare flag plays no part once there is a role, and the badge is never asked for in its
    // quiet form.
    QelFeedBadge::paint(painter, frame, feed(*role), false, size, palette);
    return;
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor gray = QelTheme::neutralTint.resolved(palette);
  QColor fill = gray;
  fill.setAlphaF(idleFillOpacity);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawEllipse(frame.center(), size / 2, size / 2);
  // For a size of 20 the circle has radius 10 and the symbol an 8 by 8 box around the same centre.
  const double symbol = idleSymbolPointSize(size);
  QelSymbols::paint(painter, idleSymbol(isSpare),
                    QRectF(frame.center().x() - symbol / 2, frame.center().y() - symbol / 2, symbol, symbol),
                    gray, 1.3);
  painter.restore();
}

void QelDongleBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter, QRectF(rect()), role_, isSpare_, size_, palette());
}
