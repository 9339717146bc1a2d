#pragma once
// The detail sections of a decoded FIS-B report: the observation of a METAR or SPECI, a TAF's
// forecast and periods, a pilot report, a winds-aloft forecast, a NOTAM, an advisory, a G-AIRMET
// and a service-outage notice. Every builder returns its sections even when they hold no row.

#include <string>
#include <vector>

#include "model/records/fisb_product.h"
#include "model/records/fisb_text_reports.h"
#include "texts/detail_section.h"

// "Light and variable", "270° 45 kt", or the level's group as sent.
std::string windsLevelSummaryText(const QelWindsAloft::Level& level);

// "Observation": type, station, time, flight category, the weather rows, temperatures, altimeter
// and remarks.
QelDetailSection metarDetailSection(const QelMetar& metar);
// "Forecast", then "Period <n>: <change>" for every period.
std::vector<QelDetailSection> tafDetailSections(const QelTaf& taf);
// "Pilot report": type, station, time, every field as sent, then altitude, temperature and wind.
QelDetailSection pirepDetailSection(const QelPirep& pirep);
// "Winds aloft" and "Levels".
std::vector<QelDetailSection> windsDetailSections(const QelWindsAloft& winds);
QelDetailSection notamDetailSection(const QelNotam& notam);
QelDetailSection advisoryDetailSection(const QelAdvisory& advisory);
QelDetailSection gAirmetDetailSection(const QelGAirmet& gAirmet);
QelDetailSection unavailableDetailSection(const QelFisbUnavailable& unavailable);
