#pragma once
// The texts of a gridded FIS-B product (NEXRAD, icing, turbulence, cloud tops, lightning): its
// title, its strongest value and its detail sections, and the area its blocks cover.

#include <optional>
#include <string>
#include <vector>

#include "model/records/fisb_geometry.h"
#include "model/records/fisb_store.h"
#include "texts/detail_section.h"

// The kind title, then ", <altitude> ft" for a grid of one altitude.
std::string fisbGridTitle(const QelFisbGrid& grid);
// The text of the strongest meaningful bin value of the grid; none when no bin carries one.
std::optional<std::string> fisbGridStrongestText(const QelFisbGrid& grid);
// The grid's own section, then "Bins" with the count of every meaningful value when there is one.
std::vector<QelDetailSection> fisbGridDetailSections(const QelFisbGrid& grid);
// The edges of every block, and the scale factor of every block, in the grid's order.
std::vector<QelFisbGeometry::Bounds> gridBlockBounds(const QelFisbGrid& grid);
std::vector<int> gridScaleFactors(const QelFisbGrid& grid);
