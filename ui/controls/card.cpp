/*
 * Stacks a card's content in a vertical layout that insets it from the glass edge.
 */
#include "ui/controls/card.h"

#include <QtWidgets/QVBoxLayout>

QelCard::QelCard(QWidget* parent)
    : QelGlassSurface(Shape::roundedRectangle, 22, false, parent), layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(16, 16, 16, 16);
  layout_->setSpacing(12);
}

// The left alignment keeps a widget at its own width instead of stretching it across the card.
void QelCard::addWidget(QWidget* widget) { layout_->addWidget(widget, 0, Qt::AlignLeft); }

void QelCard::addLayout(QLayout* layout) { layout_->addLayout(layout); }
