#include "ui/controls/metric.h"

#include <QtCore/QEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ui/controls/ink_labels.h"
#include "ui/theme/theme.h"

namespace metric_detail {

// Shrinks the text down to 80 % of its size to fit the label, then cuts what still overflows.
QFont detailFont() {
  QFont font = QelTheme::subheadlineDigitsFont();
  font.setPointSizeF(QelTheme::captionFont().pointSizeF());
  font.setWeight(QFont::Normal);
  return font;
}

double advance(const QString& text, QFont font, double scale) {
  font.setPointSizeF(font.pointSizeF() * scale);
  return QFontMetricsF(font).horizontalAdvance(text);
}

QString fitted(QLabel* label, const QString& text, const QFont& base) {
  QFont font = base;
  const double width = label->width() > 0 ? label->width() : 1e9;
  font.setPointSizeF(QelMetric::fittingPointSize(text, base, width));
  label->setFont(font);
  return QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
}

}  // namespace metric_detail

QelMetric::QelMetric(const QString& title, std::optional<QString> value, std::optional<QString> detail,
                     QWidget* parent)
    : QWidget(parent), title_(new QLabel(this)), value_(new QLabel(this)), detail_(new QLabel(this)) {
  detail_->setObjectName(QStringLiteral("detailLabel"));
  value_->setObjectName(QStringLiteral("valueLabel"));
  title_->setObjectName(QStringLiteral("titleLabel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(3);
  for (QLabel* label : {title_, value_, detail_}) {
    label->setTextFormat(Qt::PlainText);
    label->setMinimumWidth(1);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(label);
  }
  QFont titleFont = QelTheme::captionFont();
  titleFont.setCapitalization(QFont::AllUppercase);
  titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  title_->setFont(titleFont);
  titleText_ = title;
  title_->setForegroundRole(QPalette::PlaceholderText);
  // A value can be selected and copied, as a label's text usually can.
  qelSelectableWhileHovered(*value_);
  qelSelectableWhileHovered(*detail_);
  detail_->setForegroundRole(QPalette::PlaceholderText);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setAccessibleName(title);
  setValue(std::move(value));
  setDetail(std::move(detail));
}

void QelMetric::setTitle(const QString& title) {
  if (title == titleText_) return;
  titleText_ = title;
  setAccessibleName(title);
  fit();
}

QString QelMetric::valueText(const std::optional<QString>& value) {
  return value ? *value : QStringLiteral("\u2014");
}

double QelMetric::fittingPointSize(const QString& text, const QFont& font, double width) {
  const double full = font.pointSizeF() > 0 ? font.pointSizeF() : 10;
  for (double scale = 1.0; scale > 0.8; scale -= 0.025) {
    QFont trial = font;
    trial.setPointSizeF(full * scale);
    if (QFontMetricsF(trial).horizontalAdvance(text) <= width) return full * scale;
  }
  return full * 0.8;
}

void QelMetric::setValue(std::optional<QString> value) {
  hasValue_ = value.has_value();
  valueText_ = valueText(value);
  applyValueInk();
  fit();
}

void QelMetric::applyValueInk() {
  // The dash is drawn in the tertiary style, a present value in the primary one. The value label
  // holds its ink as its own colour, so it is taken afresh from the metric's palette each time
  // that changes (the label's own would be the colour it was given last).
  QColor ink = palette().color(QPalette::WindowText);
  if (!hasValue_) ink.setAlphaF(0.35);
  QPalette own = value_->palette();
  own.setColor(QPalette::WindowText, ink);
  value_->setPalette(own);
}

void QelMetric::setDetail(std::optional<QString> detail) {
  detail_->setVisible(detail.has_value());
  detailText_ = detail.value_or(QString());
  fit();
}

void QelMetric::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fit();
}

void QelMetric::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) applyValueInk();
}

void QelMetric::fit() {
  // A title wider than its cell is cut with an ellipsis; each label's accessible name keeps its
  // text whole.
  const double titleWidth = title_->width() > 0 ? title_->width() : 1e9;
  title_->setText(QFontMetricsF(title_->font()).elidedText(titleText_, Qt::ElideRight, titleWidth));
  title_->setAccessibleName(titleText_);
  value_->setText(metric_detail::fitted(value_, valueText_, QelTheme::calloutDigitsFont()));
  value_->setAccessibleName(valueText_);
  detail_->setAccessibleName(detailText_);
  detail_->setText(metric_detail::fitted(detail_, detailText_, metric_detail::detailFont()));
}

int QelMetric::wholeWidth(double scale) const {
  using namespace metric_detail;
  double width = QFontMetricsF(title_->font()).horizontalAdvance(titleText_);
  width = std::max(width, advance(valueText_, QelTheme::calloutDigitsFont(), scale));
  if (!detail_->isHidden()) width = std::max(width, advance(detailText_, detailFont(), scale));
  // A label's text runs inside its contents margins; a pixel more keeps rounding from cutting it.
  return int(std::ceil(width)) + 2;
}

QSize QelMetric::sizeHint() const { return QSize(wholeWidth(1.0), QWidget::sizeHint().height()); }

QSize QelMetric::minimumSizeHint() const { return QSize(wholeWidth(0.8), QWidget::minimumSizeHint().height()); }
