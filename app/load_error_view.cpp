/*
 * Stacks a symbol, a title and a description between two equal stretches, which centre the group
 * vertically, and leaves the description empty until setDescription is called.
 */
#include "app/load_error_view.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "ui/controls/symbols.h"
#include "ui/theme/theme.h"

namespace load_error_view_detail {

QPixmap mapSymbol(const QColor& color) {
  QPixmap pixmap(96, 96);
  // A new pixmap starts with undefined pixels, so it is cleared before the symbol goes on.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  QelSymbols::paint(painter, "map", QRectF(0, 0, 96, 96), color, 1.0);
  return pixmap;
}

}  // namespace load_error_view_detail

QelLoadErrorView::QelLoadErrorView(QWidget* parent)
    : QWidget(parent), title_(new QLabel(tr("Couldn't Load the Map"), this)), description_(new QLabel(this)) {
  description_->setObjectName(QStringLiteral("descriptionLabel"));
  title_->setObjectName(QStringLiteral("titleLabel"));
  setObjectName(QStringLiteral("loadErrorView"));
  auto* column = new QVBoxLayout(this);
  column->addStretch(1);
  // Read once, at construction: a later palette change does not recolour the symbol, which is
  // already pixels by then.
  QColor secondary = palette().color(QPalette::WindowText);
  secondary.setAlphaF(0.6);
  auto* symbol = new QLabel(this);
  symbol->setPixmap(load_error_view_detail::mapSymbol(secondary).scaled(48, 48, Qt::KeepAspectRatio,
                                                                         Qt::SmoothTransformation));
  symbol->setAlignment(Qt::AlignCenter);
  column->addWidget(symbol);
  title_->setFont(QelTheme::titleFont());
  title_->setAlignment(Qt::AlignCenter);
  column->addWidget(title_);
  // The label's default format guesses from the content and would render text that looks like
  // markup as rich text.
  description_->setTextFormat(Qt::PlainText);  // the error's text may come from a file
  description_->setWordWrap(true);
  description_->setAlignment(Qt::AlignCenter);
  description_->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(description_);
  column->addStretch(1);
}

void QelLoadErrorView::setDescription(const QString& description) { description_->setText(description); }
