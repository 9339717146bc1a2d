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
#include "model/records/record_table.h"

// A kind is stored as its raw value.
template <>
struct QelEnumStrings<QelFisbKind> {
  static constexpr std::pair<QelFisbKind, std::string_view> values[] = {
      {QelFisbKind::metar, "metar"},
      {QelFisbKind::speci, "speci"},
      {QelFisbKind::taf, "taf"},
      {QelFisbKind::pirep, "pirep"},
      {QelFisbKind::winds, "winds"},
      {QelFisbKind::otherText, "otherText"},
      {QelFisbKind::notamD, "notamD"},
      {QelFisbKind::notamFdc, "notamFdc"},
      {QelFisbKind::notamTfr, "notamTfr"},
      {QelFisbKind::notamTra, "notamTra"},
      {QelFisbKind::notamTmoa, "notamTmoa"},
      {QelFisbKind::unavailable, "unavailable"},
      {QelFisbKind::airmet, "airmet"},
      {QelFisbKind::sigmet, "sigmet"},
      {QelFisbKind::convectiveSigmet, "convectiveSigmet"},
      {QelFisbKind::cwa, "cwa"},
      {QelFisbKind::gAirmet, "gAirmet"},
      {QelFisbKind::sua, "sua"},
      {QelFisbKind::nexradRegional, "nexradRegional"},
      {QelFisbKind::nexradConus, "nexradConus"},
      {QelFisbKind::icingLow, "icingLow"},
      {QelFisbKind::icingHigh, "icingHigh"},
      {QelFisbKind::cloudTops, "cloudTops"},
      {QelFisbKind::turbulenceLow, "turbulenceLow"},
      {QelFisbKind::turbulenceHigh, "turbulenceHigh"},
      {QelFisbKind::lightning, "lightning"},
      {QelFisbKind::unknown, "unknown"},
  };
};

// The report of a G-AIRMET product, built from its first graphic record.
struct QelGAirmet {
  std::optional<int> element;
  std::vector<std::string> conditions;  // the names of the qualifier flags set
  std::optional<int> forecastHours;
  std::optional<QelDate> start;
  std::optional<QelDate> stop;
  // Hashed and written in this order.
#define QEL_G_AIRMET_FIELDS(F) \
    F(std::optional<int>, element) \
    F(std::vector<std::string>, conditions) \
    F(std::optional<int>, forecastHours) \
    F(std::optional<QelDate>, start) \
    F(std::optional<QelDate>, stop)
  QEL_RECORD_TABLE(QelGAirmet, QEL_G_AIRMET_FIELDS)
#undef QEL_G_AIRMET_FIELDS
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

  // Hashed and written in this order.
#define QEL_FISB_PRODUCT_FIELDS(F) \
    F(std::string, id) \
    F(QelFisbKind, kind) \
    F(int, productId) \
    F(uint64_t, stationId) \
    F(double, stationLatitude) \
    F(double, stationLongitude) \
    F(QelDate, productTime) \
    F(std::optional<int>, apduMonth) \
    F(std::optional<int>, apduDay) \
    F(int, apduHour) \
    F(int, apduMinute) \
    F(int, timeOption) \
    F(int, apduFlags) \
    F(QelDate, firstHeard) \
    F(QelDate, lastHeard) \
    F(int64_t, timesHeard) \
    F(QelDate, expires) \
    F(std::string, text) \
    F(int64_t, byteCount) \
    F(std::optional<std::string>, twgoLocation) \
    F(std::optional<int>, productVersion) \
    F(std::optional<int>, recordReferencePoint) \
    F(std::optional<int>, twgoReservedBits) \
    F(std::optional<QelFisbTextRecord>, textRecord) \
    F(std::vector<QelFisbGraphicRecord>, graphics) \
    F(std::optional<int>, segmentCount) \
    F(std::optional<std::string>, location) \
    F(std::optional<QelDate>, reportTime) \
    F(std::optional<QelDate>, validUntil)
  QEL_RECORD_TABLE(QelFisbProduct, QEL_FISB_PRODUCT_FIELDS)
#undef QEL_FISB_PRODUCT_FIELDS
  friend bool operator==(const QelFisbProduct&, const QelFisbProduct&) = default;
};

// Over every field of the report's record in order, after the case; a PIREP leaves out its resolved
// time, like its equality.
size_t qelHash(const QelFisbReport& report);
// Over every field, the report included.
size_t qelHash(const QelFisbProduct& product);
// The stored form of a product: an object of every field but the report (derived again from the
// text after reading), absent optionals left out.
std::string qelFisbProductJsonText(const QelFisbProduct& product);
// Reads the stored form; throws QelJsonDecodeError when a required member is missing or of the
// wrong type (a product without "graphics" among them). The report starts absent.
QelFisbProduct qelFisbProductFromJson(const QelJsonValue& json);
