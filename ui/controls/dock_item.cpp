#include "ui/controls/dock_item.h"

#include <QtGui/QPainter>

#include "ui/controls/focus_ring.h"
#include "ui/controls/pressable_style.h"
#include "ui/controls/status_dot.h"
#include "ui/controls/symbols.h"
#include "ui/theme/theme.h"

namespace dock_item_detail {

QFont titleFont() {
  QFont font;
  font.setPixelSize(11);
  font.setWeight(QFont::DemiBold);
  return font;
}

constexpr double kBadgeRise = 6;
// Between the content (the badge above, the title's descenders below) and the item's edge, where
// the dock, which leaves the focus ring no room outside an item, draws it: a ring on the badge or
// the title would not be told from them.
constexpr double kRingGap = 2;

QFont badgeFont() {
  QFont font;
  font.setPixelSize(10);
  font.setWeight(QFont::Bold);
  return font;
}

}  // namespace dock_item_detail

QelDockItem::QelDockItem(const QString& title, std::string systemImage, std::optional<int> count,
                         std::optional<QColor> countColor, std::optional<QColor> status, bool isActive,
                         QWidget* parent)
    : QAbstractButton(parent),
      systemImage_(std::move(systemImage)),
      count_(count),
      countColor_(countColor),
      status_(status),
      isActive_(isActive),
      feedback_(new QelPressFeedback(this)) {
  setProperty(QelFocusRing::kRadiusProperty, 10);
  setText(title);
  setAccessibleName(title);
  setFont(dock_item_detail::titleFont());
  setCursor(Qt::PointingHandCursor);
}

void QelDockItem::setCount(std::optional<int> count, std::optional<QColor> countColor) {
  count_ = count;
  countColor_ = countColor;
  update();
}

void QelDockItem::setStatus(std::optional<QColor> status) {
  status_ = status;
  update();
}

void QelDockItem::setActive(bool active) {
  isActive_ = active;
  update();
}

std::optional<QString> QelDockItem::badgeText(std::optional<int> count) {
  if (!count || *count < 1) return std::nullopt;
  if (*count >= 1000) return tr("999+");
  return QString::number(*count);
}

QelDockItem::Corner QelDockItem::corner() const {
  if (badgeText(count_)) return Corner::badge;
  if (status_) return Corner::statusDot;
  return Corner::nothing;
}

QSize QelDockItem::sizeHint() const {
  const QFontMetrics metrics(font());
  const int width = std::max(64, metrics.horizontalAdvance(text()) + 4) + 4;
  // Room above the symbol for the count badge, which rises 6 points over it, and the ring's gap
  // above and below.
  const int height = std::max(36, int(dock_item_detail::kBadgeRise + 2 * dock_item_detail::kRingGap) + 22 + 3 +
                                      metrics.height());
  return QSize(width, height);
}

void QelDockItem::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  feedback_->apply(painter, box);
  const QColor ink =
      isActive_ ? QelTheme::aircraftTint.resolved(palette()) : palette().color(QPalette::WindowText);
  const QFontMetricsF metrics(font());
  const double contentHeight = 22 + 3 + metrics.height();
  // Never so high that the count badge over the symbol would reach the ring's gap.
  const double top = std::max(dock_item_detail::kBadgeRise + dock_item_detail::kRingGap,
                              box.center().y() - contentHeight / 2);
  const QRectF symbolBox(box.center().x() - 11, top, 22, 22);
  QelSymbols::paint(painter, systemImage_, symbolBox.adjusted(2.5, 2.5, -2.5, -2.5), ink, 1.4);
  painter.setPen(ink);
  painter.setFont(font());
  painter.drawText(QRectF(box.left(), top + 25, box.width(), metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                   metrics.elidedText(text(), Qt::ElideRight, box.width()));

  const QPointF corner = symbolBox.topRight();
  if (const auto badge = badgeText(count_)) {
    QFont font = dock_item_detail::badgeFont();
    const QFontMetricsF badgeMetrics(font);
    const double width = std::max(16.0, badgeMetrics.horizontalAdvance(*badge) + 8);
    // Top-right corner on the symbol's, then moved by (14, -6); never clipped or wrapped.
    const QRectF pill(corner.x() + 14 - width, corner.y() - dock_item_detail::kBadgeRise, width, 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(countColor_ ? *countColor_ : QelTheme::aircraftTint.resolved(palette()));
    painter.drawRoundedRect(pill, 8, 8);
    painter.setPen(countColor_ ? QColor(Qt::white) : QelTheme::onAccent());
    painter.setFont(font);
    painter.drawText(pill, Qt::AlignCenter, *badge);
  } else if (status_) {
    QelStatusDot::paint(painter, QPointF(corner.x() + 6 - 4, corner.y() - 1 + 4), *status_, 8, palette());
  }
}
