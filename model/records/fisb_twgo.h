#pragma once
// The text and graphics (TWGO) payload of a FIS-B product: its six-byte header and its text
// records or graphic overlay records. A graphic record's geometry is a list of vertices, each a
// three-dimensional point or a circular prism. Plain values; the decoder is QelUatUplinkDecoder.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/records/record_table.h"

// A record's start or stop time, each field one byte as sent (not validated); month and day are
// absent when the record's date/time format does not carry them.
struct QelFisbRecordTime {
  std::optional<int> month;
  std::optional<int> day;
  int hour = 0;
  int minute = 0;
  // Hashed and written in this order.
#define QEL_FISB_RECORD_TIME_FIELDS(F) \
    F(std::optional<int>, month) \
    F(std::optional<int>, day) \
    F(int, hour) \
    F(int, minute)
  QEL_RECORD_TABLE(QelFisbRecordTime, QEL_FISB_RECORD_TIME_FIELDS)
#undef QEL_FISB_RECORD_TIME_FIELDS
  friend bool operator==(const QelFisbRecordTime&, const QelFisbRecordTime&) = default;
};

struct QelFisbPrism {
  double bottomLongitude = 0;
  double bottomLatitude = 0;
  double topLongitude = 0;
  double topLatitude = 0;
  int bottomAltitude = 0;  // feet
  int topAltitude = 0;     // feet
  double majorRadius = 0;  // nautical miles, steps of 0.2
  double minorRadius = 0;
  int alpha = 0;  // the raw 8-bit orientation
  // Hashed and written in this order.
#define QEL_FISB_PRISM_FIELDS(F) \
    F(double, bottomLongitude) \
    F(double, bottomLatitude) \
    F(double, topLongitude) \
    F(double, topLatitude) \
    F(int, bottomAltitude) \
    F(int, topAltitude) \
    F(double, majorRadius) \
    F(double, minorRadius) \
    F(int, alpha)
  QEL_RECORD_TABLE(QelFisbPrism, QEL_FISB_PRISM_FIELDS)
#undef QEL_FISB_PRISM_FIELDS
  friend bool operator==(const QelFisbPrism&, const QelFisbPrism&) = default;
};

// One vertex: a point (degrees, feet) or a prism. Its stored form is an object of one member
// naming the case: {"point": {"longitude", "latitude", "altitude"}} or {"prism": {"_0": prism}}.
struct QelFisbVertex {
  struct Point {
    double longitude = 0;
    double latitude = 0;
    int altitude = 0;
#define QEL_FISB_VERTEX_POINT_FIELDS(F) \
    F(double, longitude) \
    F(double, latitude) \
    F(int, altitude)
    QEL_RECORD_TABLE(Point, QEL_FISB_VERTEX_POINT_FIELDS)
#undef QEL_FISB_VERTEX_POINT_FIELDS
    friend bool operator==(const Point&, const Point&) = default;
  };
  struct PrismCase {
    QelFisbPrism _0;
#define QEL_FISB_VERTEX_PRISM_FIELDS(F) F(QelFisbPrism, _0)
    QEL_RECORD_TABLE(PrismCase, QEL_FISB_VERTEX_PRISM_FIELDS)
#undef QEL_FISB_VERTEX_PRISM_FIELDS
    friend bool operator==(const PrismCase&, const PrismCase&) = default;
  };
  // The stored form, its case read only once it is known to be one: reading refuses any number of
  // cases but one before it looks inside.
  struct PlainForm {
    std::optional<QelJsonValue> point;
    std::optional<QelJsonValue> prism;
#define QEL_FISB_VERTEX_FORM_FIELDS(F) \
    F(std::optional<QelJsonValue>, point) \
    F(std::optional<QelJsonValue>, prism)
    QEL_RECORD_TABLE(PlainForm, QEL_FISB_VERTEX_FORM_FIELDS)
#undef QEL_FISB_VERTEX_FORM_FIELDS
  };

  std::variant<Point, QelFisbPrism> value;

  QelFisbVertex() = default;
  explicit QelFisbVertex(std::variant<Point, QelFisbPrism> v) : value(std::move(v)) {}
  explicit QelFisbVertex(const PlainForm& form);
  PlainForm plainForm() const;

  static QelFisbVertex point(double longitude, double latitude, int altitude) {
    return QelFisbVertex{Point{longitude, latitude, altitude}};
  }
  static QelFisbVertex prism(QelFisbPrism prism) { return QelFisbVertex{prism}; }
  const Point* asPoint() const { return std::get_if<Point>(&value); }
  const QelFisbPrism* asPrism() const { return std::get_if<QelFisbPrism>(&value); }
  friend bool operator==(const QelFisbVertex&, const QelFisbVertex&) = default;
};

struct QelFisbTextRecord {
  int length = 0;  // bytes, its own five-byte header included
  int reportNumber = 0;
  int reportYear = 0;
  bool isActive = false;  // false: a cancelled report, whose text is empty
  int reservedBits = 0;
  std::string text;
  // Hashed and written in this order.
#define QEL_FISB_TEXT_RECORD_FIELDS(F) \
    F(int, length) \
    F(int, reportNumber) \
    F(int, reportYear) \
    F(bool, isActive) \
    F(int, reservedBits) \
    F(std::string, text)
  QEL_RECORD_TABLE(QelFisbTextRecord, QEL_FISB_TEXT_RECORD_FIELDS)
#undef QEL_FISB_TEXT_RECORD_FIELDS
  friend bool operator==(const QelFisbTextRecord&, const QelFisbTextRecord&) = default;
};

struct QelFisbGraphicRecord {
  int length = 0;  // the next record starts this many bytes after this one's start
  int reportNumber = 0;
  int reportYear = 0;
  int startYearOffset = 0;
  int endYearOffset = 0;
  int overlayRecordId = 1;            // 1 to 16
  std::optional<std::string> label;   // absent for a numeric label
  bool hasElement = false;
  bool hasQualifiers = false;
  bool hasParameter = false;
  int element = 0;
  int objectType = 0;
  int objectStatus = 0;
  std::optional<std::vector<uint8_t>> qualifiers;  // three bytes, product 14 only
  std::optional<int> parameterType;
  std::optional<int> parameterValue;
  int applicability = 0;   // 0 none, 1 start, 2 stop, 3 both
  int dateTimeFormat = 0;  // 0 none, 1 month-day-hour-minute, 2 day-hour-minute, 3 hour-minute
  int geometry = 0;
  int overlayOperator = 0;
  int vertexCount = 0;
  std::optional<QelFisbRecordTime> start;
  std::optional<QelFisbRecordTime> stop;
  std::vector<QelFisbVertex> vertices;
  // Hashed and written in this order.
#define QEL_FISB_GRAPHIC_RECORD_FIELDS(F) \
    F(int, length) \
    F(int, reportNumber) \
    F(int, reportYear) \
    F(int, startYearOffset) \
    F(int, endYearOffset) \
    F(int, overlayRecordId) \
    F(std::optional<std::string>, label) \
    F(bool, hasElement) \
    F(bool, hasQualifiers) \
    F(bool, hasParameter) \
    F(int, element) \
    F(int, objectType) \
    F(int, objectStatus) \
    F(std::optional<std::vector<uint8_t>>, qualifiers) \
    F(std::optional<int>, parameterType) \
    F(std::optional<int>, parameterValue) \
    F(int, applicability) \
    F(int, dateTimeFormat) \
    F(int, geometry) \
    F(int, overlayOperator) \
    F(int, vertexCount) \
    F(std::optional<QelFisbRecordTime>, start) \
    F(std::optional<QelFisbRecordTime>, stop) \
    F(std::vector<QelFisbVertex>, vertices)
  QEL_RECORD_TABLE(QelFisbGraphicRecord, QEL_FISB_GRAPHIC_RECORD_FIELDS)
#undef QEL_FISB_GRAPHIC_RECORD_FIELDS
  friend bool operator==(const QelFisbGraphicRecord&, const QelFisbGraphicRecord&) = default;
};

// The names of the qualifier flags set in a graphic record's three qualifier bytes, in bit order;
// none for any other byte count.
std::vector<std::string> qelFisbQualifierNames(const std::optional<std::vector<uint8_t>>& qualifiers);

struct QelFisbTwgo {
  int recordFormat = 0;  // 2 text records, 8 graphic records
  int productVersion = 0;
  int recordCount = 0;
  int reservedBits = 0;
  std::string location;
  int recordReferencePoint = 0;
  std::vector<QelFisbTextRecord> texts;
  std::vector<QelFisbGraphicRecord> graphics;
  friend bool operator==(const QelFisbTwgo&, const QelFisbTwgo&) = default;
};
