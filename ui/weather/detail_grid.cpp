/*
 * Turns a list of sections into stacked blocks of labels, one block widget per section, and finds
 * those labels again by position. A change of sections discards the blocks and builds them all
 * anew, so label pointers handed out earlier do not outlive it. The block list runs parallel to
 * the sections, which is what lets the lookups use a section's index directly.
 */
#include "ui/weather/detail_grid.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "ui/weather/weather_fonts.h"

QelDetailGrid::QelDetailGrid(std::vector<QelDetailSection> sections, QWidget* parent)
    : QWidget(parent), column_(new QVBoxLayout(this)) {
  column_->setContentsMargins(0, 4, 0, 4);
  column_->setSpacing(10);
  sections_ = std::move(sections);
  rebuild();
}

void QelDetailGrid::setSections(std::vector<QelDetailSection> sections) {
  if (sections == sections_) return;
  sections_ = std::move(sections);
  rebuild();
}

void QelDetailGrid::rebuild() {
  // Deleting a block also deletes its labels and inner layouts and takes it out of the column's
  // layout. The list is cleared straight after, as its pointers now dangle.
  for (QWidget* part : parts_) delete part;
  parts_.clear();
  for (const QelDetailSection& section : sections_) {
    auto* block = new QWidget(this);
    auto* stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    QFont titleFont = QelWeatherFonts::caption2(QFont::DemiBold);
    titleFont.setCapitalization(QFont::AllUppercase);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    QLabel* title = QelWeatherFonts::label(block, titleFont, true);
    // The lookup of the title goes by this object name, since the block's other labels are of the
    // same class.
    title->setObjectName(QStringLiteral("title"));
    title->setText(QString::fromStdString(section.title));
    stack->addWidget(title);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(3);
    // The value column takes all the spare width, which keeps the label column as narrow as its
    // widest label.
    grid->setColumnStretch(1, 1);
    int r = 0;
    for (const QelDetailRow& row : section.rows) {
      QLabel* label = QelWeatherFonts::label(block, QelWeatherFonts::caption(), true);
      label->setText(QString::fromStdString(row.label));
      QLabel* value = QelWeatherFonts::label(block, QelWeatherFonts::caption());
      value->setText(QString::fromStdString(row.value));
      value->setWordWrap(true);
      value->setTextInteractionFlags(Qt::TextSelectableByMouse);
      QelWeatherFonts::letShrink(value);
      // Top alignment keeps the label level with the first line of a value that wraps.
      grid->addWidget(label, r, 0, Qt::AlignLeft | Qt::AlignTop);
      grid->addWidget(value, r, 1, Qt::AlignTop);
      ++r;
    }
    // This makes the grid a descendant of the block, where the row lookups find it. It must stay
    // the block's one grid layout, as they take the first they meet.
    stack->addLayout(grid);
    column_->addWidget(block);
    parts_.push_back(block);
  }
}

QLabel* QelDetailGrid::titleLabel(int section) const {
  if (section < 0 || size_t(section) >= parts_.size()) return nullptr;
  return parts_[size_t(section)]->findChild<QLabel*>(QStringLiteral("title"));
}

// Gives null for a section out of range and, as the grid then has no item at that position, for a
// row out of range too.
QLabel* QelDetailGrid::rowLabel(int section, int row) const {
  if (section < 0 || size_t(section) >= parts_.size()) return nullptr;
  auto* grid = parts_[size_t(section)]->findChild<QGridLayout*>();
  QLayoutItem* item = grid ? grid->itemAtPosition(row, 0) : nullptr;
  return item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
}

QLabel* QelDetailGrid::valueLabel(int section, int row) const {
  if (section < 0 || size_t(section) >= parts_.size()) return nullptr;
  auto* grid = parts_[size_t(section)]->findChild<QGridLayout*>();
  QLayoutItem* item = grid ? grid->itemAtPosition(row, 1) : nullptr;
  return item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
}
