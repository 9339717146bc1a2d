/*
 * Lays a status dot beside a caption and keeps the dot level with the first line however far the
 * caption wraps. The health is fixed at construction but kept in a member, because the dot's
 * colour must be worked out again whenever the palette changes.
 */
#include "ui/controls/dongle_status_line.h"

#include <QtCore/QEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

#include "ui/controls/settings_fonts.h"
#include "ui/controls/settings_text.h"
#include "ui/controls/status_dot.h"
#include "ui/theme/theme.h"

QelDongleStatusLine::QelDongleStatusLine(QelDongleHealth health, const QString& text, int lineLimit,
                                         QWidget* parent)
    : QWidget(parent),
      health_(health),
      dot_(new QelStatusDot(healthColor(health, palette()), dotSize, this)),
      text_(new QelSettingsText(text, QelSettingsFonts::caption(), QelSettingsText::Tone::secondary, this)) {
  dot_->setObjectName(QStringLiteral("dot"));
  text_->setLineLimit(lineLimit);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(int(spacing));
  // The dot sits on the first line's baseline.
  const double ascent = QFontMetricsF(text_->font()).ascent();
  // Pushes the dot down towards the baseline: with an ascent of 11 and a dot 7 high, 11 - 7 + 1.5
  // = 5.5 rounds to a top margin of 6. The lower bound of 0 prevents a negative margin when the
  // font is smaller than the dot.
  const int dotTop = std::max(0, int(std::lround(ascent - dot_->sizeHint().height() + 1.5)));
  auto* dotColumn = new QVBoxLayout;
  dotColumn->setContentsMargins(0, dotTop, 0, 0);
  dotColumn->addWidget(dot_);
  // Absorbs the extra height of a wrapped caption, which would otherwise move the dot away from
  // the first line.
  dotColumn->addStretch(1);
  layout->addLayout(dotColumn);
  layout->addWidget(text_, 1, Qt::AlignTop);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // A narrower line may wrap the caption into more rows, so the height has to be asked for by
  // width.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // Screen readers get the full text, whatever the line limit leaves visible.
  setAccessibleName(text);
}

QColor QelDongleStatusLine::healthColor(QelDongleHealth health, const QPalette& palette) {
  switch (health) {
    case QelDongleHealth::good: return QelTheme::goodTint.resolved(palette);
    case QelDongleHealth::caution:
    case QelDongleHealth::unassigned: return QelTheme::warningTint.resolved(palette);
    case QelDongleHealth::bad: return QelTheme::badTint.resolved(palette);
    case QelDongleHealth::idle: return QelTheme::neutralTint.resolved(palette);
  }
  return QelTheme::neutralTint.resolved(palette);
}

void QelDongleStatusLine::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The dot follows the appearance the line is drawn in.
  if (event->type() == QEvent::PaletteChange) dot_->setColor(healthColor(health_, palette()));
}
