#pragma once
// Saving the source list when another copy of the application may have stored it meanwhile: the
// records this copy changed, added or removed since it read the list win; everything else is
// taken as the file holds it now. Records are matched by id.

#include <vector>

#include "model/source_config.h"

// `seen`: the list as this copy read it, `mine`: the list it saves, `current`: the list in the
// file now. The result keeps mine's order, with the records only another copy added after them
// in current's order.
std::vector<QelNetworkConfig> qelMergeSourceLists(const std::vector<QelNetworkConfig>& seen,
                                                  const std::vector<QelNetworkConfig>& mine,
                                                  const std::vector<QelNetworkConfig>& current);
