/*
 * Tallies sources by the state the supervisor gives for each, and turns a tally into the one
 * colour, light or dark, that suits a palette.
 */
#include "app/sources_window/source_counts.h"

#include "map/map_palette_appearance.h"
#include "world/source_supervisor.h"

// Retrying and unavailable share one count: two retrying sources and an unavailable one give
// notConnected 3. An empty list leaves the counts as constructed.
QelSourceCounts qelCountSources(const QelSourceSupervisor& sources, const std::vector<QelNetworkConfig>& configs) {
  QelSourceCounts counts;
  for (const auto& config : configs) {
    switch (sources.statusOfSource(config).statusCase()) {
      case QelSourceStatus::Case::connected: ++counts.connected; break;
      case QelSourceStatus::Case::connecting: ++counts.connecting; break;
      case QelSourceStatus::Case::retrying:
      case QelSourceStatus::Case::unavailable: ++counts.notConnected; break;
      case QelSourceStatus::Case::paused: ++counts.paused; break;
      case QelSourceStatus::Case::off: ++counts.off; break;
    }
  }
  return counts;
}

QColor qelSourcesSummaryTint(const QelSourceCounts& counts, const QPalette& palette) {
  const QelAppearanceColor color = qelSourcesSummaryColor(counts);
  const bool dark = QelMapPaletteAppearance::match(palette) == QelAppearance::dark;
  return QColor(QString::fromStdString(dark ? color.dark : color.light));
}
