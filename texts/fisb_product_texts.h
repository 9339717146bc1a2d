#pragma once
// The row of a stored FIS-B product in the weather list: its title (also its label on the map and
// what the list searches and sorts by) and its one-line summary.

#include <string>

#include "model/records/fisb_product.h"

// The station of a METAR, TAF or winds forecast, "PIREP <station>", "TFR <number>", an advisory's
// series, an SUA's name...; without a decoded report the kind title with the report number.
std::string fisbProductTitle(const QelFisbProduct& product);
// The report's main facts joined with " · ", then the number of graphic overlays; may be empty.
std::string fisbProductSummaryText(const QelFisbProduct& product);
