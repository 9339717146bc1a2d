#pragma once
// The detail sections of a stored FIS-B product (what its report says, its overlays, how it was
// uplinked and received) and of a UAT ground station (its header, reception, report lists and
// TIS-B/ADS-R service).

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/records/fisb_store.h"
#include "texts/detail_section.h"

// The report's sections, one per graphic record, then "Product" and "Reception". `stationName`
// is the caller's name for the uplinking station (its position without one); `reportList` is the
// station's last report list of the product, `isOnReportList` whether the product is on it.
std::vector<QelDetailSection> fisbProductDetailSections(const QelFisbProduct& product,
                                                        const std::optional<std::string>& stationName,
                                                        const QelFisbReportList* reportList, bool isOnReportList);
// The product version, then its TWGO reserved bits when any is set.
std::string productVersionText(const QelFisbProduct& product);

// "Ground station", "Reception", then "Current report lists" and the service status when there
// are any. `heldCounts` gives by report-list id how many products of the list are held.
std::vector<QelDetailSection> fisbStationDetailSections(const QelFisbStation& station,
                                                        const std::vector<QelFisbReportList>& reportLists,
                                                        const std::map<std::string, int>& heldCounts,
                                                        const std::vector<QelFisbServiceAircraft>& serviceAircraft);
