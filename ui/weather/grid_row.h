#pragma once
// The row of one gridded product (NEXRAD, icing, turbulence, cloud tops, lightning) on the
// Graphics page: a header that opens and closes it (title, the count line, the age of its latest
// product time) and, while open, its detail grid. Grid rows have no chevron and no map action.

#include <optional>
#include <string>
#include <vector>

#include "common/date.h"
#include "model/records/fisb_store.h"
#include "texts/detail_section.h"
#include "ui/weather/weather_row_parts.h"

class QLabel;
class QelDetailGrid;

class QelWeatherGridRow : public QelWeatherRow {
  Q_OBJECT

 public:
  struct Content {
    std::string title;
    std::string countLine;
    std::optional<std::string> age;
    bool expanded = false;
    std::vector<QelDetailSection> sections;  // while expanded
    friend bool operator==(const Content&, const Content&) = default;
  };

  static Content make(const QelFisbGrid& grid, QelDate now, bool expanded);

  explicit QelWeatherGridRow(QWidget* parent = nullptr);
  void setContent(Content content);
  const Content& content() const { return content_; }

  QelWeatherRowHeader* header() const { return header_; }

 Q_SIGNALS:
  void toggled();

 private:
  Content content_;
  QelWeatherRowHeader* header_;
  QLabel* title_;
  QLabel* count_;
  QLabel* age_;
  QelDetailGrid* grid_;
};
