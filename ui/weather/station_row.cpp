/*
 * Shows one ground station as a header line with a detail grid and a map button under it. make()
 * turns the station and the list's lookups into a Content value, and setContent() copies that
 * value into the widgets when it differs from the last one. Both clicks leave as signals, so
 * opening the row takes a round trip: toggled() goes out, and a Content with the other expanded
 * value has to come back.
 */
#include "ui/weather/station_row.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "texts/display_formats.h"
#include "ui/controls/capsule_button.h"
#include "ui/weather/detail_grid.h"
#include "ui/weather/weather_fonts.h"
#include "ui/weather/weather_list.h"
#include "ui/weather/weather_row_texts.h"
#include "ui/weather/weather_texts.h"

QelWeatherStationRow::Content QelWeatherStationRow::make(const QelFisbStation& station, const QelWeatherList& list,
                                                         bool expanded) {
  Content c;
  c.title = coordinateText(station.header.latitude, station.header.longitude);
  c.line = QelWeatherRowTexts::stationLine(station);
  c.age = ageText(station.lastHeard, list.now());
  c.expanded = expanded;
  // Filled in for closed rows too, so position needs no optional and the button's handler no
  // check. A changed position makes the content unequal even while the row is closed.
  c.position = QelLocation{station.header.latitude, station.header.longitude};
  // The report lists, the count of reports heard and the service aircraft are looked up by station
  // only for an open row; a closed one keeps sections empty.
  if (expanded)
    c.sections = QelWeatherTexts::stationSections(station, list.reportLists(station.id), list.reportsHeard(station.id),
                                                  list.serviceAircraft(station.id));
  return c;
}

QelWeatherStationRow::QelWeatherStationRow(QWidget* parent)
    : QelWeatherRow(parent),
      header_(new QelWeatherRowHeader(this)),
      title_(QelWeatherFonts::label(header_, QelWeatherFonts::headline())),
      line_(QelWeatherFonts::label(header_, QelWeatherFonts::caption(), true)),
      age_(QelWeatherFonts::label(header_, QelWeatherFonts::caption(QFont::DemiBold))),
      grid_(new QelDetailGrid({}, this)),
      showOnMap_(new QelCapsuleButton(QStringLiteral("Show on Map"), "map",
                                      QelCapsuleButtonStyle::Prominence::secondary, this)) {
  line_->setObjectName(QStringLiteral("lineLabel"));
  showOnMap_->setObjectName(QStringLiteral("showOnMapButton"));
  grid_->setObjectName(QStringLiteral("detailGrid"));
  age_->setObjectName(QStringLiteral("ageLabel"));
  title_->setObjectName(QStringLiteral("titleLabel"));
  auto* line = new QHBoxLayout(header_);
  line->setContentsMargins(0, 0, 0, 0);
  auto* left = new QVBoxLayout;
  left->setSpacing(2);
  left->addWidget(title_);
  left->addWidget(line_);
  for (QLabel* label : {title_, line_}) QelWeatherFonts::letShrink(label);
  line->addLayout(left, 1);
  line->addWidget(age_, 0, Qt::AlignRight | Qt::AlignTop);
  column()->addWidget(header_);
  column()->addWidget(grid_);
  column()->addWidget(showOnMap_, 0, Qt::AlignLeft);
  connect(header_, &QelWeatherRowHeader::clicked, this, &QelWeatherStationRow::toggled);
  // Reads content_ when clicked, not when connected, so the signal carries the position of the
  // latest setContent().
  connect(showOnMap_, &QAbstractButton::clicked, this,
          [this] { Q_EMIT showOnMapRequested(content_.position, kShowMetersPerPoint); });
  // Makes the stored content differ from an empty one. Without it the next call would return at
  // its equality check and leave the grid and the button in their initial visibility.
  content_.title = "\x01";
  setContent({});
}

void QelWeatherStationRow::setContent(Content c) {
  if (c == content_) return;
  title_->setText(QString::fromStdString(c.title));
  line_->setText(QString::fromStdString(c.line));
  age_->setText(QString::fromStdString(c.age));
  grid_->setVisible(c.expanded);
  grid_->setSections(c.sections);
  showOnMap_->setVisible(c.expanded);
  content_ = std::move(c);
}
