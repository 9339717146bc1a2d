/*
 * Picks the symbol, title and description for one of two placeholders and hands them to the base
 * class's three-argument present, which the two-argument present here hides.
 */
#include "ui/traffic/traffic_empty_state.h"

QelTrafficEmptyState::QelTrafficEmptyState(QWidget* parent) : QelEmptyState(parent) {
  setObjectName(QStringLiteral("trafficEmptyState"));
  // Starts in a complete state; the empty query is ignored for noTraffic.
  present(Kind::noTraffic, QString());
}

QString QelTrafficEmptyState::noTrafficTitle() { return tr("No Traffic Yet"); }

QString QelTrafficEmptyState::noTrafficDescription() {
  return tr(
      "Aircraft, APRS stations, ships, drones and weather balloons appear here as your receiver, "
      "or this device's Bluetooth, hears them, with traffic from any internet sources you add, gliders "
      "from the Open "
      "Glider Network among them. Gliders fly most on weekends with good weather.");
}

QString QelTrafficEmptyState::noResultsTitle(const QString& query) {
  if (query.isEmpty()) return tr("No Results");
  // arg() does not scan the inserted text again, so a query holding %1 is shown as typed.
  return tr("No Results for \u201C%1\u201D").arg(query);
}

QString QelTrafficEmptyState::noResultsDescription() {
  return tr("Check the spelling or try a new search.");
}

void QelTrafficEmptyState::present(Kind kind, const QString& query) {
  kind_ = kind;
  if (kind == Kind::noTraffic) QelEmptyState::present("airplane", noTrafficTitle(), noTrafficDescription());
  else QelEmptyState::present("magnifyingglass", noResultsTitle(query), noResultsDescription());
}
