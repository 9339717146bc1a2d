/*
 * Lays out the label-and-number rows and the section titles of the lists. Each constructor creates
 * its labels and layout once with empty texts, and the setters only replace texts, so one row can
 * be reused for other values. A row stays blank until its setter has been called.
 */
#include "ui/weather/statistics_rows.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "ui/weather/weather_fonts.h"

QelProductCountRow::QelProductCountRow(QWidget* parent)
    : QelWeatherRow(parent, 2),
      title_(QelWeatherFonts::label(this, QelWeatherFonts::caption(QFont::DemiBold))),
      count_(QelWeatherFonts::label(this, QelWeatherFonts::caption(), true)),
      detail_(QelWeatherFonts::label(this, QelWeatherFonts::caption2(), true)) {
  count_->setObjectName(QStringLiteral("countLabel"));
  detail_->setObjectName(QStringLiteral("detailLabel"));
  title_->setObjectName(QStringLiteral("titleLabel"));
  auto* line = new QHBoxLayout;
  // The stretch of 1 hands spare width to the title, which pushes the count to the right edge.
  line->addWidget(title_, 1);
  line->addWidget(count_);
  column()->addLayout(line);
  detail_->setWordWrap(true);
  column()->addWidget(detail_);
  // The count is left out: it keeps the width of its digits while the title and the detail give
  // way on a narrow panel.
  for (QLabel* label : {title_, detail_}) QelWeatherFonts::letShrink(label);
}

void QelProductCountRow::setTexts(const std::string& title, int64_t count, const std::string& detail) {
  title_->setText(QString::fromStdString(title));
  // The number is written without group separators, so 12345 shows as "12345".
  count_->setText(QString::number(count));
  detail_->setText(QString::fromStdString(detail));
}

QelCounterRow::QelCounterRow(QWidget* parent)
    : QelWeatherRow(parent),
      label_(QelWeatherFonts::label(this, QelWeatherFonts::caption())),
      value_(QelWeatherFonts::label(this, QelWeatherFonts::caption(), true)) {
  value_->setObjectName(QStringLiteral("valueLabel"));
  auto* line = new QHBoxLayout;
  line->addWidget(label_, 1);
  line->addWidget(value_);
  column()->addLayout(line);
  QelWeatherFonts::letShrink(label_);
}

void QelCounterRow::setTexts(const std::string& label, int64_t value) {
  label_->setText(QString::fromStdString(label));
  value_->setText(QString::number(value));
}

QelWeatherSectionHeader::QelWeatherSectionHeader(QWidget* parent)
    : QWidget(parent), label_(QelWeatherFonts::label(this, QelWeatherFonts::caption(QFont::DemiBold), true)) {
  auto* layout = new QHBoxLayout(this);
  // Left, top, right, bottom: 14 above and 4 below set the title closer to the rows it heads than
  // to those before it.
  layout->setContentsMargins(16, 14, 16, 4);
  layout->addWidget(label_);
}

void QelWeatherSectionHeader::setTitle(const QString& title) { label_->setText(title); }
