#pragma once
// The row of one ground station on the Stations page: a header that opens and closes it (its
// position, "Tier … · … a second · … uplinks", the age of its latest uplink) and, while open, its
// detail grid and "Show on Map" at the station's position.

#include <optional>
#include <string>
#include <vector>

#include "common/date.h"
#include "common/location.h"
#include "model/records/fisb_store.h"
#include "texts/detail_section.h"
#include "ui/weather/weather_row_parts.h"

class QLabel;
class QelCapsuleButton;
class QelDetailGrid;
class QelWeatherList;

class QelWeatherStationRow : public QelWeatherRow {
  Q_OBJECT

 public:
  static constexpr double kShowMetersPerPoint = 1500;

  struct Content {
    std::string title;
    std::string line;
    std::string age;
    bool expanded = false;
    std::vector<QelDetailSection> sections;  // while expanded
    QelLocation position;
    friend bool operator==(const Content&, const Content&) = default;
  };

  // The key of a station's row among the list's open rows.
  static std::string key(const QelFisbStation& station) { return "station-" + std::to_string(station.id); }
  static Content make(const QelFisbStation& station, const QelWeatherList& list, bool expanded);

  explicit QelWeatherStationRow(QWidget* parent = nullptr);
  void setContent(Content content);
  const Content& content() const { return content_; }

  QelWeatherRowHeader* header() const { return header_; }

 Q_SIGNALS:
  void toggled();
  void showOnMapRequested(QelLocation location, double metersPerPoint);

 private:
  Content content_;
  QelWeatherRowHeader* header_;
  QLabel* title_;
  QLabel* line_;
  QLabel* age_;
  QelDetailGrid* grid_;
  QelCapsuleButton* showOnMap_;
};
