/*
 * Turns one grid of the store into a Content value and shows that value as labels over a detail
 * grid. make() gathers the texts up front, so setContent() only compares and copies into widgets.
 * A click on the header merely emits toggled(); the row doesn't open itself, and its state changes
 * when setContent() receives a Content whose expanded flag differs.
 */
#include "ui/weather/grid_row.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "texts/display_formats.h"
#include "ui/weather/detail_grid.h"
#include "ui/weather/weather_fonts.h"
#include "ui/weather/weather_row_texts.h"
#include "ui/weather/weather_texts.h"

QelWeatherGridRow::Content QelWeatherGridRow::make(const QelFisbGrid& grid, QelDate now, bool expanded) {
  Content c;
  c.title = QelWeatherTexts::gridTitle(grid);
  c.countLine = QelWeatherRowTexts::gridCountLine(grid, QelWeatherTexts::gridStrongestText(grid));
  if (grid.latestProductTime) c.age = ageText(*grid.latestProductTime, now);
  c.expanded = expanded;
  // Sections are built only for an open row. A closed row carries an empty list, so changes in the
  // details alone don't make its content unequal in setContent().
  if (expanded) c.sections = QelWeatherTexts::gridSections(grid);
  return c;
}

QelWeatherGridRow::QelWeatherGridRow(QWidget* parent)
    : QelWeatherRow(parent),
      header_(new QelWeatherRowHeader(this)),
      title_(QelWeatherFonts::label(header_, QelWeatherFonts::headline())),
      count_(QelWeatherFonts::label(header_, QelWeatherFonts::caption(), true)),
      age_(QelWeatherFonts::label(header_, QelWeatherFonts::caption(QFont::DemiBold))),
      grid_(new QelDetailGrid({}, this)) {
  grid_->setObjectName(QStringLiteral("detailGrid"));
  age_->setObjectName(QStringLiteral("ageLabel"));
  count_->setObjectName(QStringLiteral("countLabel"));
  title_->setObjectName(QStringLiteral("titleLabel"));
  auto* line = new QHBoxLayout(header_);
  line->setContentsMargins(0, 0, 0, 0);
  auto* left = new QVBoxLayout;
  left->setSpacing(2);
  left->addWidget(title_);
  count_->setWordWrap(true);
  left->addWidget(count_);
  for (QLabel* label : {title_, count_}) QelWeatherFonts::letShrink(label);
  line->addLayout(left, 1);
  line->addWidget(age_, 0, Qt::AlignRight | Qt::AlignTop);
  column()->addWidget(header_);
  column()->addWidget(grid_);
  connect(header_, &QelWeatherRowHeader::clicked, this, &QelWeatherGridRow::toggled);
  // A title unlike the empty Content's gets the next call past the equality check, which hides the
  // age label and the closed detail grid.
  content_.title = "\x01";
  setContent({});
}

void QelWeatherGridRow::setContent(Content c) {
  if (c == content_) return;
  title_->setText(QString::fromStdString(c.title));
  count_->setText(QString::fromStdString(c.countLine));
  age_->setVisible(c.age.has_value());
  age_->setText(c.age ? QString::fromStdString(*c.age) : QString());
  grid_->setVisible(c.expanded);
  grid_->setSections(c.sections);
  content_ = std::move(c);
}
