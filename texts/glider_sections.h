#pragma once
// The inspector's sections for an Open Glider Network sender: identity, motion, radio, device,
// receiver status, weather (with a relayed Davis station), other, and the data credits.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/records/glider.h"
#include "texts/detail_section.h"

// `sender` is the track's sender as shown to people.
std::vector<QelDetailSection> qelDetailSections(const QelGlider& glider, std::string_view sender);

// The row builders, each appending to the rows of its section.
void qelIdentityRows(const QelGlider& glider, std::vector<QelDetailRow>& rows,
                     std::string_view sender);
void qelMotionRows(const QelGlider& glider, std::vector<QelDetailRow>& rows);
void qelRadioRows(const QelGlider& glider, std::vector<QelDetailRow>& rows);
void qelStatusRows(const QelGlider::Status& status, const QelGlider& glider,
                   std::vector<QelDetailRow>& rows);
void qelWeatherRows(const QelGlider& glider, std::vector<QelDetailRow>& rows);
void qelOtherRows(const QelGlider& glider, std::vector<QelDetailRow>& rows);

// `value` with `minFraction` to `maxFraction` decimals in the current locale, never grouped.
std::string ungroupedDecimalText(double value, int minFraction, int maxFraction);
