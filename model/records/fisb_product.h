#pragma once
// One stored FIS-B text or graphic product: a METAR, TAF, PIREP, winds-aloft forecast or other
// generic text, or a text-with-graphics report (NOTAM, TFR, SUA schedule, AIRMET, SIGMET,
// convective SIGMET, CWA, G-AIRMET, service outage) with its text record and graphic records.
// What was heard is kept together with what is derived from it: the kind, the parsed report, the
// location, the report time, the end of validity and when the store drops it.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/date.h"
#include "common/location.h"
#include "model/records/fisb_kind.h"
#include "model/records/fisb_text_reports.h"
#include "model/records/fisb_twgo.h"

// The report of a G-AIRMET product, built from its first graphic record.
struct QelGAirmet {
  std::optional<int> element;
  std::vector<std::string> conditions;  // the names of the qualifier flags set
  std::optional<int> forecastHours;
  std::optional<QelDate> start;
  std::optional<QelDate> stop;
  friend bool operator==(const QelGAirmet&, const QelGAirmet&) = default;
};

// The parsed text of a product; reports of different cases are never equal.
using QelFisbReport = std::variant<QelMetar, QelTaf, QelPirep, QelWindsAloft, QelNotam, QelAdvisory,
                                   QelSuaSchedule, QelFisbUnavailable, QelGAirmet>;

struct QelFisbProduct {
  std::string id;  // the product's key in the store
  QelFisbKind kind = QelFisbKind::unknown;
  int productId = 0;
  uint64_t stationId = 0;  // the raw position bits of the ground station that uplinked it
  double stationLatitude = 0;
  double stationLongitude = 0;
  QelDate productTime;
  std::optional<int> apduMonth;
  std::optional<int> apduDay;
  int apduHour = 0;
  int apduMinute = 0;
  int timeOption = 0;
  int apduFlags = 0;
  QelDate firstHeard;
  QelDate lastHeard;
  int64_t timesHeard = 0;
  QelDate expires;
  std::string text;
  int64_t byteCount = 0;  // of the APDU payload or reassembled file it last came in
  std::optional<std::string> twgoLocation;
  std::optional<int> productVersion;
  std::optional<int> recordReferencePoint;
  std::optional<int> twgoReservedBits;
  std::optional<QelFisbTextRecord> textRecord;
  std::vector<QelFisbGraphicRecord> graphics;
  std::optional<int> segmentCount;  // absent for a product that came in one APDU
  std::optional<QelFisbReport> report;
  std::optional<std::string> location;
  std::optional<QelDate> reportTime;
  std::optional<QelDate> validUntil;

  // The centre of the bounding box of every vertex of every graphic record (a prism by its
  // bottom); none without vertices. Longitudes are not unwrapped across 180 degrees.
  std::optional<QelLocation> graphicsCentre() const;

  friend bool operator==(const QelFisbProduct&, const QelFisbProduct&) = default;
};
