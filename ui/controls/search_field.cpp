#include "ui/controls/search_field.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

#include <algorithm>

#include "ui/controls/focus_ring.h"
#include "ui/controls/symbols.h"

namespace search_field_detail {

QIcon symbolIcon(std::string_view name, const QColor& color) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  QelSymbols::paint(painter, name, QRectF(0, 0, 32, 32), color, 1.2);
  painter.end();
  return QIcon(pixmap);
}

}  // namespace search_field_detail

QelSearchField::QelSearchField(const QString& prompt, QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), clear_(new QToolButton(this)) {
  edit_->setObjectName(QStringLiteral("lineEdit"));
  clear_->setObjectName(QStringLiteral("clearButton"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10 + 16 + 6, 0, 10, 0);  // room for the magnifying glass
  row->setSpacing(6);
  edit_->setFrame(false);
  // The rounded box is the field to the eye: the ring goes round it, not round the text inside.
  setProperty(QelFocusRing::kHostProperty, true);
  // Focusing the box puts the caret into its text.
  setFocusProxy(edit_);
  setProperty(QelFocusRing::kRadiusProperty, 10);
  edit_->setPlaceholderText(prompt);
  edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
  edit_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
  row->addWidget(edit_, 1);
  applyClearIcon();
  clear_->setAutoRaise(true);
  clear_->setAccessibleName(tr("Clear"));
  clear_->setToolTip(tr("Clear"));
  clear_->setCursor(Qt::ArrowCursor);
  clear_->setVisible(false);
  row->addWidget(clear_);
  setMinimumHeight(36);
  connect(clear_, &QToolButton::clicked, this, [this] { edit_->clear(); });
  connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
    clear_->setVisible(!text.isEmpty());
    Q_EMIT textChanged(text);
  });
}

QString QelSearchField::text() const { return edit_->text(); }

void QelSearchField::setText(const QString& text) { edit_->setText(text); }

QSize QelSearchField::sizeHint() const {
  // Wide enough for the whole placeholder, with the magnifying glass before it and the text
  // field's own margins (and its caret) round it.
  const QMargins margins = layout()->contentsMargins();
  const int prompt = edit_->fontMetrics().horizontalAdvance(edit_->placeholderText());
  const int margin = edit_->textMargins().left() + edit_->textMargins().right() + 2 * kTextFieldMargin;
  return QSize(std::max(220, margins.left() + prompt + margin + margins.right()), 36);
}

void QelSearchField::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) applyClearIcon();
}

void QelSearchField::applyClearIcon() {
  // The icon is a picture in the tertiary ink: drawn again when the appearance changes it.
  QColor tertiary = palette().color(QPalette::WindowText);
  tertiary.setAlphaF(0.35);
  if (!clear_->icon().isNull() && tertiary.rgba() == clearIconInk_) return;
  clearIconInk_ = tertiary.rgba();
  clear_->setIcon(search_field_detail::symbolIcon("xmark.circle.fill", tertiary));
}

void QelSearchField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 10, 10);
  QColor fill = palette().color(QPalette::WindowText);
  fill.setAlphaF(0.06);
  painter.fillPath(shape, fill);
  QColor secondary = palette().color(QPalette::WindowText);
  secondary.setAlphaF(0.6);
  QelSymbols::paint(painter, "magnifyingglass", QRectF(10, height() / 2.0 - 8, 16, 16), secondary, 1.1);
}
