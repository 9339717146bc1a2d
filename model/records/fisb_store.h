#pragma once
// The FIS-B store: everything learned from UAT ground uplinks since start-up or since the live
// data was last cleared. Per ground station its uplink statistics, report lists and service
// status; the text and graphic products by identifier; the gridded products block by block;
// statistics by product identifier and frame type; cancelled reports and segmented files being
// put together. Filing an uplink (QelFisbIngest) and the prune below change it in place.
//
// A plain value whose parts are shared between copies until one of them changes (QelCow): the
// world publishes a snapshot each time by copying the store, which copies a few pointers, and the
// working store copies a part only when it first changes it after that.
//
// A station is named by the raw position bits of its uplink header. Numbers in string keys are
// decimal, their parts joined with "-".

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/cow.h"
#include "common/date.h"
#include "model/records/fisb_block_table.h"
#include "model/records/fisb_product.h"
#include "model/records/uat_uplink.h"

// The uplink statistics of one ground station.
struct QelFisbStation {
  static constexpr double kRecentSeconds = 10;

  uint64_t id = 0;
  QelUatUplink::Header header;  // of its latest uplink
  QelDate firstHeard;
  QelDate lastHeard;
  int64_t uplinks = 0;
  int64_t emptyUplinks = 0;      // without information frames
  int64_t testUplinks = 0;       // application data not valid
  int64_t truncatedUplinks = 0;
  int64_t correctedErrors = 0;
  int64_t correctedUplinks = 0;  // with one corrected error or more
  std::optional<double> rssi;    // of the latest uplink that had one
  std::set<int> dataChannels;    // 1 to 32
  std::set<int> slotIds;
  std::vector<QelDate> recent;   // its uplinks of the last 10 s, the latest last
  int64_t bytesUsed = 0;         // of the latest uplink

  // The uplink data channel (1 to 32) of a slot at the time heard: the slot less the second of
  // the UTC day, modulo 32, plus 1.
  static int dataChannel(int slotId, QelDate heard);

  friend bool operator==(const QelFisbStation&, const QelFisbStation&) = default;
};

// A gridded product (NEXRAD, icing, turbulence, cloud tops, lightning) of one product identifier
// and altitude: the latest block with data at every position, and when each position was last
// reported, with or without data.
struct QelFisbGrid {
  std::string id;  // the product identifier, "-" and the altitude when the blocks carry one
  QelFisbKind kind = QelFisbKind::unknown;
  int productId = 0;
  std::optional<int> altitude;  // feet
  // By position key: the latest block with data at each position and when each was last reported.
  QelFisbBlockTable blocks;
  std::optional<QelDate> latestProductTime;
  std::optional<QelDate> lastHeard;
  int64_t blocksHeard = 0;
  int64_t emptyBlocksHeard = 0;
  uint64_t revision = 0;  // one step per block or empty-block list taken, and per pruning of blocks

  static std::string makeId(int productId, std::optional<int> altitude);

  friend bool operator==(const QelFisbGrid&, const QelFisbGrid&) = default;
};

// The latest current report list of one station and list product.
struct QelFisbReportList {
  std::string id;  // station, "-", the list's product identifier
  uint64_t stationId = 0;
  QelFisbCrl list;
  QelDate heard;
  friend bool operator==(const QelFisbReportList&, const QelFisbReportList&) = default;
};

// One aircraft of a station's TIS-B/ADS-R service status.
struct QelFisbServiceAircraft {
  QelFisbServiceEntry entry;
  QelDate heard;
  friend bool operator==(const QelFisbServiceAircraft&, const QelFisbServiceAircraft&) = default;
};

// Statistics of one APDU product identifier.
struct QelFisbProductCount {
  int productId = 0;
  int64_t count = 0;     // APDUs heard, decoded or not
  int64_t segments = 0;  // of them, pieces of segmented files
  int64_t invalid = 0;   // APDUs and assembled files that did not decode
  int64_t bytes = 0;
  int64_t lastBytes = 0;
  std::optional<QelDate> lastHeard;
  std::optional<QelDate> lastProductTime;
  std::optional<uint64_t> lastStation;
  std::optional<std::string> lastProblem;  // a later APDU that decodes leaves it
  friend bool operator==(const QelFisbProductCount&, const QelFisbProductCount&) = default;
};

struct QelFisbStore {
  // A segmented product file being put together.
  struct PendingFile {
    int productId = 0;
    int fileLength = 0;  // segments
    std::map<int, std::vector<uint8_t>> payloads;  // by APDU number, 1 to fileLength
    QelFisbApdu apdu;  // stands for the file: the first segment heard, then segment 1
    QelDate firstHeard;
  };

  QelCow<std::map<std::string, QelCow<QelFisbProduct>>> products;
  QelCow<std::map<std::string, QelCow<QelFisbGrid>>> grids;
  QelCow<std::map<uint64_t, QelFisbStation>> stations;
  QelCow<std::map<std::string, QelFisbReportList>> reportLists;
  // By station, the aircraft of its service status by address.
  QelCow<std::map<uint64_t, std::map<int, QelFisbServiceAircraft>>> serviceStatus;
  QelCow<std::map<int, QelFisbProductCount>> productCounts;
  QelCow<std::map<int, int64_t>> frameCounts;  // by frame type; only uplinks with valid data
  // Identifiers of reports heard cancelled, with when the latest cancellation was heard.
  QelCow<std::map<std::string, QelDate>> cancelled;
  // By station, "-", product identifier, "-", file identifier.
  QelCow<std::map<std::string, PendingFile>> pendingSegments;
  int64_t uplinkCount = 0;
  std::optional<QelDate> lastUplink;
  int64_t assembledFiles = 0;
  int64_t cancellations = 0;
  // One step per uplink filed, per prune that changed something and per clearing, so views
  // redraw when it moves; wraps.
  uint64_t revision = 0;

  // Ages at which the prune drops what was not heard again, in seconds.
  static constexpr double kStationAge = 600;
  static constexpr double kServiceAircraftAge = 40;
  static constexpr double kReportListAge = 3600;
  static constexpr double kCancellationAge = 3600;
  static constexpr double kPendingFileAge = 600;

  // The current report list of a product's station and product identifier, if one is stored.
  const QelFisbReportList* reportList(const QelFisbProduct& product) const;
  // Drops what is too old at `now`: expired products, grid blocks and positions past their kind's
  // keep time and grids left empty, stations, service aircraft and report lists not heard for a
  // while, old cancellations and pending files. True when products, grids, blocks, stations,
  // service aircraft or report lists changed; the revision steps then.
  bool prune(QelDate now);
};
