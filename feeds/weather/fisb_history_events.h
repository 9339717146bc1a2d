#pragma once
// Recorded FIS-B products in the history: the one-line summary the history's event lists show and
// the free text its full-text index searches (a NOTAM's or an advisory's words). The history holds
// products opaquely; the application installs qelFisbHistoryEventRendering() as the history's
// event rendering at start-up, which leaves every other kind of event as the history renders it.

#include <optional>
#include <string>

#include "history/history_event_content.h"
#include "model/records/fisb_product.h"

// The product's title and summary, joined with " · ", each left out when empty; a product stored
// without its decoded report is first decoded again from its text.
std::string qelFisbHistorySummary(const QelFisbProduct& product);
// The product's text, when not empty; nothing for observations and forecasts (METAR, SPECI, TAF,
// PIREP, winds aloft), whose words say nothing worth finding.
std::optional<std::string> qelFisbHistoryText(const QelFisbProduct& product);

// The history's fallback rendering with the two above for FIS-B products.
QelHistoryEventRendering qelFisbHistoryEventRendering();
