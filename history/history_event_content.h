#pragma once
// The typed content of a recorded event: what happened, as a value, from which the recorder
// derives the event's summary, searchable text and payload just before it stores the event. Three
// payload records belong to the history itself (a drone operator position, a radiosonde burst or
// landing, an aircraft emergency); the other contents are the records of their feeds.
//
// FIS-B products are defined by feeds above the history; the history holds them opaquely and
// reaches their summary, text and stored form through QelHistoryEventRendering, which the
// application installs at start-up together with the detail sections' summaries. A datalink
// message is a record of the model: its fallback rendering is its kind tag and summary line, its
// text and CPDLC elements as the searchable text, and its raw line as the stored form.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/date.h"
#include "common/record_fields.h"
#include "model/aprs/station_weather.h"

struct QelDatalinkMessage;
struct QelFisbProduct;

#define QEL_HISTORY_DRONE_OPERATOR_FIELDS(F)      \
  F(double, latitude)                             \
  F(double, longitude)                            \
  F(std::optional<double>, altitude)              \
  F(std::optional<int64_t>, locationType)         \
  F(std::optional<std::string>, uasId)            \
  F(std::optional<std::string>, operatorId)       \
  F(QelDate, time)

// The pilot or take-off position of a Remote ID drone at one moment.
struct QelHistoryDroneOperator {
  QEL_RECORD_FIELDS(QelHistoryDroneOperator, QEL_HISTORY_DRONE_OPERATOR_FIELDS)
  friend bool operator==(const QelHistoryDroneOperator&, const QelHistoryDroneOperator&) = default;
};

#define QEL_HISTORY_BALLOON_FIELDS(F)             \
  F(std::optional<std::string>, serial)           \
  F(std::optional<std::string>, type)             \
  F(std::optional<double>, burstAltitude)         \
  F(std::optional<QelDate>, burstTime)            \
  F(std::optional<double>, maxAltitude)           \
  F(std::optional<QelDate>, landedTime)           \
  F(std::optional<double>, landingAltitude)       \
  F(std::optional<bool>, landingHeard)            \
  F(std::optional<double>, latitude)              \
  F(std::optional<double>, longitude)

// A radiosonde at its burst or landing.
struct QelHistoryBalloon {
  QEL_RECORD_FIELDS(QelHistoryBalloon, QEL_HISTORY_BALLOON_FIELDS)
  friend bool operator==(const QelHistoryBalloon&, const QelHistoryBalloon&) = default;
};

#define QEL_HISTORY_EMERGENCY_FIELDS(F)           \
  F(std::optional<std::string>, squawk)           \
  F(std::optional<std::string>, emergency)        \
  F(std::optional<std::string>, callsign)         \
  F(std::optional<std::string>, registration)     \
  F(std::optional<int64_t>, altitude)             \
  F(std::optional<double>, latitude)              \
  F(std::optional<double>, longitude)

// An aircraft entering an emergency.
struct QelHistoryEmergency {
  QEL_RECORD_FIELDS(QelHistoryEmergency, QEL_HISTORY_EMERGENCY_FIELDS)
  friend bool operator==(const QelHistoryEmergency&, const QelHistoryEmergency&) = default;
};

// The JSON text of a payload record; nothing when a number in it is not finite (it could not be
// read back). Dates are whole milliseconds since 1970.
std::optional<std::string> qelHistoryPayloadJson(const QelHistoryDroneOperator& value);
std::optional<std::string> qelHistoryPayloadJson(const QelHistoryBalloon& value);
std::optional<std::string> qelHistoryPayloadJson(const QelHistoryEmergency& value);

// One content; each value is held in a shared immutable box, so copying a content is cheap.
class QelHistoryEventContent {
 public:
  enum class Case { aprsWeather, datalink, fisb, droneOperator, balloon, emergency };

  using Value = std::variant<std::shared_ptr<const QelStationWeather>,
                             std::shared_ptr<const QelDatalinkMessage>,
                             std::shared_ptr<const QelFisbProduct>,
                             std::shared_ptr<const QelHistoryDroneOperator>,
                             std::shared_ptr<const QelHistoryBalloon>,
                             std::shared_ptr<const QelHistoryEmergency>>;

  static QelHistoryEventContent aprsWeather(QelStationWeather weather);
  static QelHistoryEventContent datalink(std::shared_ptr<const QelDatalinkMessage> message);
  static QelHistoryEventContent fisb(std::shared_ptr<const QelFisbProduct> product);
  static QelHistoryEventContent droneOperator(QelHistoryDroneOperator value);
  static QelHistoryEventContent balloon(QelHistoryBalloon value);
  static QelHistoryEventContent emergency(QelHistoryEmergency value);

  Case contentCase() const { return static_cast<Case>(value_.index()); }
  const Value& value() const { return value_; }

  // What the recorder stores for this content.
  struct Rendered {
    std::string summary;
    std::optional<std::string> text;
    std::optional<std::vector<uint8_t>> payload;
    bool payloadIsJSON = false;
  };
  // Never fails: a payload that cannot be encoded is left absent (payloadIsJSON stays true).
  Rendered render() const;

 private:
  explicit QelHistoryEventContent(Value value) : value_(std::move(value)) {}
  Value value_;
};

// The parts of rendering that belong to layers above the history.
struct QelHistoryEventRendering {
  // The one-line summary of a content; never empty for the history's own records.
  std::function<std::string(const QelHistoryEventContent&)> summary;
  // The searchable long text (datalink messages, text FIS-B products), or nothing.
  std::function<std::optional<std::string>(const QelHistoryEventContent&)> text;
  // The receiver's JSON line of a datalink message, exactly as received.
  std::function<std::string(const QelDatalinkMessage&)> datalinkLine;
  // The JSON form of a FIS-B product; nothing when it cannot be encoded.
  std::function<std::optional<std::string>(const QelFisbProduct&)> fisbJson;

  static QelHistoryEventRendering fallback();
  static const QelHistoryEventRendering& current();
  // Entries left empty keep their fallback.
  static void install(QelHistoryEventRendering rendering);
};
