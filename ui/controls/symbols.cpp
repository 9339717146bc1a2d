/*
 * Finds the set that knows a symbol name and lets it draw in a common 24 × 24 coordinate box.
 * Painting looks the set up, maps that box onto the caller's rectangle and then calls the set's
 * draw function, so the sets need not know about target sizes. The table of sets is the only place
 * where a new set has to be entered.
 */
#include "ui/controls/symbols.h"

#include <QtGui/QPainter>

#include <algorithm>

#include "ui/controls/badge_symbols.h"
#include "ui/controls/dongle_symbols.h"
#include "ui/controls/inspector_symbols.h"
#include "ui/controls/layer_symbols.h"
#include "ui/controls/settings_symbols.h"
#include "ui/controls/shell_symbols.h"
#include "ui/controls/sources_symbols.h"
#include "ui/controls/transit_symbols.h"

namespace symbols_detail {

// One set as a pair of plain function pointers, as the set classes are used through static
// functions and have no common base.
struct SymbolSet {
  bool (*has)(std::string_view);
  void (*draw)(QPainter&, std::string_view, const QColor&, double);
};

// Each name is drawn by exactly one set (the symbols test checks that no two sets share a name).
constexpr SymbolSet kSets[] = {
    {&QelShellSymbols::has, &QelShellSymbols::draw},
    {&QelLayerSymbols::has, &QelLayerSymbols::draw},
    {&QelBadgeSymbols::has, &QelBadgeSymbols::draw},
    {&QelTransitSymbols::has, &QelTransitSymbols::draw},
    {&QelSettingsSymbols::has, &QelSettingsSymbols::draw},
    {&QelInspectorSymbols::has, &QelInspectorSymbols::draw},
    {&QelSourcesSymbols::has, &QelSourcesSymbols::draw},
    {&QelDongleSymbols::has, &QelDongleSymbols::draw},
};

// Asks the sets in table order and returns the first match, so a name held by two sets would go to
// the earlier one. The result points into the static table and stays valid; null means no set has
// the name.
const SymbolSet* setOf(std::string_view name) {
  for (const SymbolSet& set : kSets)
    if (set.has(name)) return &set;
  return nullptr;
}

}  // namespace symbols_detail

bool QelSymbols::has(std::string_view name) { return symbols_detail::setOf(name) != nullptr; }

void QelSymbols::paint(QPainter& painter, std::string_view name, const QRectF& box, const QColor& color,
                       double weight) {
  const symbols_detail::SymbolSet* set = symbols_detail::setOf(name);
  // An unknown name or an empty box returns before the painter is touched.
  if (!set || box.isEmpty()) return;
  const double side = std::min(box.width(), box.height());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Centres a square of the smaller side: in a 30 × 20 box the symbol is 20 wide and starts 5 from
  // the left.
  painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
  painter.scale(side / 24.0, side / 24.0);
  // The width is in units of the 24 box and shrinks with the symbol: weight 1.3 gives 2.08 units,
  // about 1.04 at a side of 12.
  set->draw(painter, name, color, 1.6 * weight);
  painter.restore();
}
