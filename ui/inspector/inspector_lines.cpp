#include "ui/inspector/inspector_lines.h"

#include <QtCore/QEvent>
#include <QtCore/QVariantAnimation>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

#include "ui/controls/spring.h"
#include "ui/theme/theme.h"

// The lines live in a body at their full height; the column places it at its top and shows as
// much of it as its own height allows.
QelInspectorLines::QelInspectorLines(int spacing, QWidget* parent)
    : QWidget(parent), body_(new QWidget(this)), column_(new QVBoxLayout(body_)) {
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(spacing);
}

int QelInspectorLines::naturalHeight(int width) const {
  return column_->hasHeightForWidth() ? column_->totalHeightForWidth(width) : column_->totalSizeHint().height();
}

bool QelInspectorLines::isSpringing() const {
  return spring_ && spring_->state() == QAbstractAnimation::Running;
}

int QelInspectorLines::heightForWidth(int width) const {
  const int natural = naturalHeight(width);
  if (!isSpringing()) return natural;
  return int(std::lround(springFrom_ + (natural - springFrom_) * springWay_));
}

QSize QelInspectorLines::sizeHint() const {
  const int width = column_->totalSizeHint().width();
  return {width, heightForWidth(this->width() > 0 ? this->width() : width)};
}

QSize QelInspectorLines::minimumSizeHint() const {
  const QSize body = column_->totalMinimumSize();
  return {body.width(), isSpringing() ? 0 : body.height()};
}

void QelInspectorLines::placeBody() {
  body_->setGeometry(0, 0, width(), std::max(naturalHeight(width()), 0));
}

void QelInspectorLines::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeBody();
}

bool QelInspectorLines::event(QEvent* event) {
  // The body's lines changed what they need: place it again and tell the parent's layout.
  if (event->type() == QEvent::LayoutRequest) {
    placeBody();
    updateGeometry();
  }
  return QWidget::event(event);
}

void QelInspectorLines::springNextChange() {
  if (!isVisible()) return;
  if (!spring_) {
    spring_ = new QVariantAnimation(this);
    spring_->setDuration(kQelFoldSpring.durationMs);
    spring_->setEasingCurve(qelSpringCurve<kQelFoldSpring>());
    spring_->setStartValue(0.0);
    spring_->setEndValue(1.0);
    connect(spring_, &QVariantAnimation::valueChanged, this, [this](const QVariant& way) {
      springWay_ = way.toDouble();
      updateGeometry();
    });
    connect(spring_, &QAbstractAnimation::finished, this, [this] { updateGeometry(); });
  }
  // From where it stands, also when an earlier spring has not come to rest yet.
  springFrom_ = heightForWidth(width());
  springWay_ = 0;
  spring_->stop();
  spring_->start();
}

QFont QelInspectorLines::font(QelInspectorLine::Font font) {
  switch (font) {
    case QelInspectorLine::Font::caption: return QelTheme::textStyle(10, QFont::Normal);
    case QelInspectorLine::Font::detail: return QelTheme::subheadlineDigitsFont();
    case QelInspectorLine::Font::toggle: return QelTheme::captionFont();
  }
  return QelTheme::subheadlineDigitsFont();
}

void QelInspectorLines::setLines(std::vector<QelInspectorLine> lines) {
  if (lines == lines_ && widgets_.size() >= lines.size()) return;
  for (size_t i = 0; i < lines.size(); ++i) {
    const QelInspectorLine& line = lines[i];
    const bool fresh = i == widgets_.size();
    if (fresh) {
      auto* widget = new QelSymbolLabel(line.symbol, line.ink, font(line.font), this);
      const int index = int(i);
      connect(widget, &QelSymbolLabel::clicked, this, [this, index] { Q_EMIT lineClicked(index); });
      column_->addWidget(widget);
      widgets_.push_back(widget);
    }
    QelSymbolLabel* widget = widgets_[i];
    const QelInspectorLine* before = fresh || i >= lines_.size() ? nullptr : &lines_[i];
    if (before && *before == line && widget->isVisibleTo(this)) continue;
    if (!before || before->font != line.font) widget->label()->setFont(font(line.font));
    widget->setSymbol(line.symbol);
    widget->setInk(line.ink);
    widget->setSingleLine(line.singleLine);
    widget->setMaximumLines(line.maximumLines);
    widget->label()->setSelectable(line.selectable && !line.clickable);
    widget->setClickable(line.clickable);
    widget->setPlainText(qelText(line.text));
    widget->setToolTip(qelPlainToolTip(qelText(line.toolTip)));
    widget->setVisible(true);
  }
  for (size_t i = lines.size(); i < widgets_.size(); ++i) widgets_[i]->setVisible(false);
  lines_ = std::move(lines);
  // The parent's layout learns the new height now, not only once the body's request comes round.
  placeBody();
  updateGeometry();
}

QelSymbolLabel* QelInspectorLines::lineWidget(size_t index) const {
  return index < widgets_.size() ? widgets_[index] : nullptr;
}
