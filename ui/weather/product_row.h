#pragma once
// The row of one FIS-B text or graphic product: a header that opens and closes the row (title with
// the METAR's flight-category badge, the airport's name, the summary, the age and a turning
// chevron), the product's text (four lines while closed), and while open its detail grid and, for
// a product with graphics, "Show on Map". Everything from the air is shown as plain text.

#include <optional>
#include <string>
#include <vector>

#include "common/date.h"
#include "common/location.h"
#include "model/records/fisb_kind.h"
#include "model/records/fisb_store.h"
#include "texts/detail_section.h"
#include "ui/weather/weather_row_parts.h"

class QLabel;
class QelCapsuleButton;
class QelDetailGrid;
class QelFlightCategoryBadge;
class QelWeatherList;

class QelWeatherProductRow : public QelWeatherRow {
  Q_OBJECT

 public:
  static constexpr int kCollapsedLines = 4;
  static constexpr double kShowMetersPerPoint = 300;

  struct Content {
    std::string title;
    std::optional<QelFlightCategory> flightCategory;
    std::optional<std::string> airport;
    std::string summary;
    std::string age;
    std::string text;
    bool graphicOnly = false;  // no text yet, but graphic records
    bool expanded = false;
    std::vector<QelDetailSection> sections;  // while expanded
    std::optional<QelLocation> mapCentre;    // offered while expanded
    friend bool operator==(const Content&, const Content&) = default;
  };

  // The flight category of a METAR from its ceiling and visibility; none for any other report.
  static std::optional<QelFlightCategory> flightCategory(const QelFisbProduct& product);
  static Content make(const QelFisbProduct& product, const QelWeatherList& list, bool expanded);

  explicit QelWeatherProductRow(QWidget* parent = nullptr);
  void setContent(Content content);
  const Content& content() const { return content_; }

  QelWeatherRowHeader* header() const { return header_; }
  QelFlightCategoryBadge* badge() const { return badge_; }

 Q_SIGNALS:
  void toggled();
  void showOnMapRequested(QelLocation location, double metersPerPoint);

 private:
  Content content_;
  QelWeatherRowHeader* header_;
  QLabel* title_;
  QelFlightCategoryBadge* badge_;
  QLabel* airport_;
  QLabel* summary_;
  QLabel* age_;
  QelWeatherChevron* chevron_;
  QLabel* body_;
  QelDetailGrid* grid_;
  QelCapsuleButton* showOnMap_;
};
