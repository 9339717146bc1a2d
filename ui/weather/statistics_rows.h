#pragma once
// The rows of the uplink statistics and the section headers of the Weather panel's lists: a
// product identifier's counts (its name and count over a detail line of the latest APDU's facts),
// a label with one number (frame types and the store's counters), and a plain section title.

#include <cstdint>
#include <string>

#include "ui/weather/weather_row_parts.h"

class QLabel;

class QelProductCountRow : public QelWeatherRow {
  Q_OBJECT

 public:
  explicit QelProductCountRow(QWidget* parent = nullptr);
  void setTexts(const std::string& title, int64_t count, const std::string& detail);


 private:
  QLabel* title_;
  QLabel* count_;
  QLabel* detail_;
};

class QelCounterRow : public QelWeatherRow {
  Q_OBJECT

 public:
  explicit QelCounterRow(QWidget* parent = nullptr);
  void setTexts(const std::string& label, int64_t value);

  QLabel* label() const { return label_; }

 private:
  QLabel* label_;
  QLabel* value_;
};

class QelWeatherSectionHeader : public QWidget {
  Q_OBJECT

 public:
  explicit QelWeatherSectionHeader(QWidget* parent = nullptr);
  void setTitle(const QString& title);
  QLabel* label() const { return label_; }

 private:
  QLabel* label_;
};
