#include "ui/history/result_row.h"

#include <QtCore/QTimeZone>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "history/qt/history_texts.h"
#include "ui/theme/theme.h"

QelHistoryResultRow::QelHistoryResultRow(QelHistorySighting sighting, std::optional<QelLocation> receiver,
                                         bool isSelected, QWidget* parent)
    : QAbstractButton(parent), sighting_(std::move(sighting)), receiver_(receiver), isSelected_(isSelected) {
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(titleText());
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString QelHistoryResultRow::titleText() const {
  return QString::fromStdString(sighting_.name.value_or(sighting_.sender));
}

QString QelHistoryResultRow::detailText() const {
  std::string line = timeRangeText(sighting_.tFirst, sighting_.tLast, QTimeZone::systemTimeZone());
  if (const auto summary = historySummaryText(sighting_, receiver_)) line += " \u00B7 " + *summary;
  return QString::fromStdString(line);
}

QSize QelHistoryResultRow::sizeHint() const { return {240, 44}; }

void QelHistoryResultRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor fill = palette().color(QPalette::WindowText);
  fill.setAlphaF(isSelected_ ? 0.14f : (isDown() ? 0.10f : 0.04f));
  QPainterPath path;
  path.addRoundedRect(frame, 8, 8);
  painter.fillPath(path, fill);
  if (isSelected_) {
    painter.setPen(QPen(QelTheme::tint(sighting_.kind).resolved(palette()), 1.5));
    painter.drawPath(path);
  }
  const QColor dot = QelTheme::tint(sighting_.kind).resolved(palette());
  painter.setPen(Qt::NoPen);
  painter.setBrush(dot);
  painter.drawEllipse(QRectF(10, height() / 2.0 - 4, 8, 8));
  // Names come from outside: drawn as plain text, never interpreted.
  const QRectF text = QRectF(rect()).adjusted(26, 4, -8, -4);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.setFont(QelTheme::headlineFont());
  const QFontMetrics titleMetrics(painter.font());
  painter.drawText(QRectF(text.left(), text.top(), text.width(), text.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(titleText(), Qt::ElideRight, int(text.width())));
  painter.setFont(QelTheme::captionFont());
  painter.setPen(palette().color(QPalette::PlaceholderText));
  const QFontMetrics detailMetrics(painter.font());
  painter.drawText(QRectF(text.left(), text.center().y(), text.width(), text.height() / 2),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   detailMetrics.elidedText(detailText(), Qt::ElideRight, int(text.width())));
}
