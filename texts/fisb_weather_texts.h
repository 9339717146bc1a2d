#pragma once
// The weather group of a METAR or TAF period as compact tokens (the weather list's summary line)
// and as labelled rows in words (the detail sections), and the two things every FIS-B detail
// builder shares: the row-append rule that never repeats a label, and the UTC-and-local time.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/date.h"
#include "model/records/fisb_product.h"
#include "model/records/fisb_text_reports.h"
#include "texts/detail_section.h"

// Appends the row unless the value is absent or empty; a label already in the list becomes
// "<label> (2)", "<label> (3)" and so on, so a report that says a thing twice shows it twice.
void appendUniqueRow(std::vector<QelDetailRow>& rows, std::string_view label, const std::optional<std::string>& value);

// "Mar 5 14:30 UTC (09:30 EST)": the UTC time and the local time of this computer.
std::string utcAndLocalTimeText(QelDate date);
// The product time, then the time stamp as the uplink sent it.
std::string productTimeText(const QelFisbProduct& product);

// Wind, visibility, weather, clear sky, vertical visibility and the first two cloud layers as
// compact tokens ("24012G20", "10SM", "BKN035CB"...), in that order.
std::vector<std::string> weatherSummaryParts(const QelWeatherElements& elements);
std::optional<std::string> windDescription(const QelWeatherElements& elements);
std::optional<std::string> visibilityDescription(const QelWeatherElements& elements);
std::optional<std::string> skyDescription(const QelWeatherElements& elements);
// One present-weather group in words ("-SHRA" gives "Light showers of rain").
std::string weatherPhenomenonDescription(std::string_view code);
// The rows of a weather group: wind, visibility, runway visual range, weather, sky, ceiling and
// wind shear, those present.
void appendWeatherRows(std::vector<QelDetailRow>& rows, const QelWeatherElements& elements);
// The value with exactly that many fraction digits and a decimal point whatever the locale, as
// "%.2f" reads in the C locale.
std::string plainFixedText(double value, int fractionDigits);
// Degrees Celsius with the given fraction digits, then the whole degrees Fahrenheit.
std::string fixedTemperatureText(double celsius, int fractionDigits);
