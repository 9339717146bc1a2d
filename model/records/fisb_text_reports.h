#pragma once
// The reports the FIS-B text decoder (QelFisbTextDecoder) reads from product texts: NOTAMs, SUA
// schedules, service outages, advisories, METARs and SPECIs with their weather groups, TAFs,
// PIREPs and winds aloft. Plain values; unset fields are what the text did not say (or said in a
// form the decoder does not read).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/date.h"
#include "model/records/record_table.h"

struct QelNotam {
  std::string type;  // the first word less "NOTAM-": D, FDC, TFR, TRA, TMOA...
  std::optional<std::string> identifier;
  std::optional<std::string> issuedText;
  std::optional<std::string> number;
  std::optional<std::string> accountable;
  std::optional<std::string> affected;
  std::optional<std::string> keyword;
  std::optional<std::string> body;  // from the first "!" on
  std::optional<std::string> startText;
  std::optional<std::string> endText;
  std::optional<QelDate> start;
  std::optional<QelDate> end;
  bool isPermanent = false;
  bool isEstimatedEnd = false;
  std::optional<std::string> airspace;
  std::optional<std::string> altitudeText;
  // Hashed and written in this order.
#define QEL_NOTAM_FIELDS(F) \
    F(std::string, type) \
    F(std::optional<std::string>, identifier) \
    F(std::optional<std::string>, issuedText) \
    F(std::optional<std::string>, number) \
    F(std::optional<std::string>, accountable) \
    F(std::optional<std::string>, affected) \
    F(std::optional<std::string>, keyword) \
    F(std::optional<std::string>, body) \
    F(std::optional<std::string>, startText) \
    F(std::optional<std::string>, endText) \
    F(std::optional<QelDate>, start) \
    F(std::optional<QelDate>, end) \
    F(bool, isPermanent) \
    F(bool, isEstimatedEnd) \
    F(std::optional<std::string>, airspace) \
    F(std::optional<std::string>, altitudeText)
  QEL_RECORD_TABLE(QelNotam, QEL_NOTAM_FIELDS)
#undef QEL_NOTAM_FIELDS
  friend bool operator==(const QelNotam&, const QelNotam&) = default;
};

struct QelSuaSchedule {
  std::optional<std::string> validText;
  std::optional<std::string> scheduleId;
  std::optional<std::string> airspaceId;
  std::optional<std::string> status;
  std::optional<std::string> airspaceType;
  std::optional<std::string> name;
  std::optional<std::string> startText;
  std::optional<std::string> endText;
  std::optional<QelDate> start;
  std::optional<QelDate> end;
  std::optional<int64_t> lowAltitude;   // feet
  std::optional<int64_t> highAltitude;  // feet
  std::optional<std::string> separationRule;
  std::optional<std::string> shapeDefined;
  std::optional<std::string> nfdcId;
  std::optional<std::string> nfdcName;
  std::optional<std::string> dafifId;
  std::optional<std::string> dafifName;
  // Hashed and written in this order.
#define QEL_SUA_SCHEDULE_FIELDS(F) \
    F(std::optional<std::string>, validText) \
    F(std::optional<std::string>, scheduleId) \
    F(std::optional<std::string>, airspaceId) \
    F(std::optional<std::string>, status) \
    F(std::optional<std::string>, airspaceType) \
    F(std::optional<std::string>, name) \
    F(std::optional<std::string>, startText) \
    F(std::optional<std::string>, endText) \
    F(std::optional<QelDate>, start) \
    F(std::optional<QelDate>, end) \
    F(std::optional<int64_t>, lowAltitude) \
    F(std::optional<int64_t>, highAltitude) \
    F(std::optional<std::string>, separationRule) \
    F(std::optional<std::string>, shapeDefined) \
    F(std::optional<std::string>, nfdcId) \
    F(std::optional<std::string>, nfdcName) \
    F(std::optional<std::string>, dafifId) \
    F(std::optional<std::string>, dafifName)
  QEL_RECORD_TABLE(QelSuaSchedule, QEL_SUA_SCHEDULE_FIELDS)
#undef QEL_SUA_SCHEDULE_FIELDS
  friend bool operator==(const QelSuaSchedule&, const QelSuaSchedule&) = default;
};

struct QelFisbUnavailable {
  std::optional<std::string> issuedText;
  std::optional<QelDate> issued;
  std::vector<std::string> centers;
  std::optional<std::string> product;
  std::string text;  // as handed in
  // Hashed and written in this order.
#define QEL_FISB_UNAVAILABLE_FIELDS(F) \
    F(std::optional<std::string>, issuedText) \
    F(std::optional<QelDate>, issued) \
    F(std::vector<std::string>, centers) \
    F(std::optional<std::string>, product) \
    F(std::string, text)
  QEL_RECORD_TABLE(QelFisbUnavailable, QEL_FISB_UNAVAILABLE_FIELDS)
#undef QEL_FISB_UNAVAILABLE_FIELDS
  friend bool operator==(const QelFisbUnavailable&, const QelFisbUnavailable&) = default;
};

struct QelAdvisory {
  std::string type;
  std::optional<std::string> office;
  std::optional<std::string> issuedText;
  std::optional<QelDate> issued;
  std::optional<std::string> series;
  std::optional<int64_t> update;
  std::optional<std::string> hazard;
  std::optional<std::string> validUntilText;
  std::optional<QelDate> validUntil;
  // Hashed and written in this order.
#define QEL_ADVISORY_FIELDS(F) \
    F(std::string, type) \
    F(std::optional<std::string>, office) \
    F(std::optional<std::string>, issuedText) \
    F(std::optional<QelDate>, issued) \
    F(std::optional<std::string>, series) \
    F(std::optional<int64_t>, update) \
    F(std::optional<std::string>, hazard) \
    F(std::optional<std::string>, validUntilText) \
    F(std::optional<QelDate>, validUntil)
  QEL_RECORD_TABLE(QelAdvisory, QEL_ADVISORY_FIELDS)
#undef QEL_ADVISORY_FIELDS
  friend bool operator==(const QelAdvisory&, const QelAdvisory&) = default;
};

// The weather groups of a METAR or of one TAF period.
struct QelWeatherElements {
  struct Cloud {
    std::string cover;           // FEW, SCT, BKN, OVC
    std::optional<int> height;   // feet
    std::optional<std::string> type;  // CB, TCU
    // Hashed and written in this order.
#define QEL_CLOUD_FIELDS(F) \
      F(std::string, cover) \
      F(std::optional<int>, height) \
      F(std::optional<std::string>, type)
    QEL_RECORD_TABLE(Cloud, QEL_CLOUD_FIELDS)
#undef QEL_CLOUD_FIELDS
    friend bool operator==(const Cloud&, const Cloud&) = default;
  };
  std::optional<int> windDirection;
  bool isWindVariable = false;
  std::optional<int> windSpeed;
  std::optional<int> windGust;
  std::optional<std::string> windUnit;
  std::optional<int> windFrom;
  std::optional<int> windTo;
  std::optional<double> visibility;  // statute miles
  std::optional<std::string> visibilityText;
  bool isVisibilityPlus = false;
  bool isVisibilityMinus = false;
  std::vector<std::string> runwayVisualRanges;
  std::vector<std::string> weather;
  std::vector<Cloud> clouds;
  std::optional<int> verticalVisibility;  // feet
  std::optional<std::string> clearSky;
  std::optional<std::string> windShear;

  // Hashed and written in this order.
#define QEL_WEATHER_ELEMENTS_FIELDS(F) \
    F(std::optional<int>, windDirection) \
    F(bool, isWindVariable) \
    F(std::optional<int>, windSpeed) \
    F(std::optional<int>, windGust) \
    F(std::optional<std::string>, windUnit) \
    F(std::optional<int>, windFrom) \
    F(std::optional<int>, windTo) \
    F(std::optional<double>, visibility) \
    F(std::optional<std::string>, visibilityText) \
    F(bool, isVisibilityPlus) \
    F(bool, isVisibilityMinus) \
    F(std::vector<std::string>, runwayVisualRanges) \
    F(std::vector<std::string>, weather) \
    F(std::vector<Cloud>, clouds) \
    F(std::optional<int>, verticalVisibility) \
    F(std::optional<std::string>, clearSky) \
    F(std::optional<std::string>, windShear)
  QEL_RECORD_TABLE(QelWeatherElements, QEL_WEATHER_ELEMENTS_FIELDS)
#undef QEL_WEATHER_ELEMENTS_FIELDS

  // The lowest broken or overcast layer with a height, or the vertical visibility when lower;
  // none when neither is there. Few and scattered layers never make a ceiling.
  std::optional<int> ceiling() const;

  friend bool operator==(const QelWeatherElements&, const QelWeatherElements&) = default;
};

struct QelMetar {
  std::string type;  // METAR or SPECI
  std::string station;
  std::string timeText;
  std::optional<QelDate> observed;
  std::optional<std::string> modifier;  // AUTO or COR
  QelWeatherElements elements;
  std::optional<int> temperature;
  std::optional<int> dewpoint;
  std::optional<double> altimeterInHg;
  std::optional<int> altimeterHpa;
  std::optional<std::string> remarks;
  std::optional<std::string> stationType;
  std::optional<double> seaLevelPressure;
  std::optional<double> preciseTemperature;
  std::optional<double> preciseDewpoint;
  std::vector<std::string> unparsed;
  // Hashed and written in this order.
#define QEL_METAR_FIELDS(F) \
    F(std::string, type) \
    F(std::string, station) \
    F(std::string, timeText) \
    F(std::optional<QelDate>, observed) \
    F(std::optional<std::string>, modifier) \
    F(QelWeatherElements, elements) \
    F(std::optional<int>, temperature) \
    F(std::optional<int>, dewpoint) \
    F(std::optional<double>, altimeterInHg) \
    F(std::optional<int>, altimeterHpa) \
    F(std::optional<std::string>, remarks) \
    F(std::optional<std::string>, stationType) \
    F(std::optional<double>, seaLevelPressure) \
    F(std::optional<double>, preciseTemperature) \
    F(std::optional<double>, preciseDewpoint) \
    F(std::vector<std::string>, unparsed)
  QEL_RECORD_TABLE(QelMetar, QEL_METAR_FIELDS)
#undef QEL_METAR_FIELDS
  friend bool operator==(const QelMetar&, const QelMetar&) = default;
};

struct QelTaf {
  struct Period {
    std::string change;  // Initial, FM, BECMG, TEMPO, PROBnn[ TEMPO]
    std::optional<std::string> fromText;
    std::optional<std::string> toText;
    std::optional<QelDate> from;
    std::optional<QelDate> to;
    QelWeatherElements elements;
    std::vector<std::string> other;
    std::string text;
    // Hashed and written in this order.
#define QEL_PERIOD_FIELDS(F) \
      F(std::string, change) \
      F(std::optional<std::string>, fromText) \
      F(std::optional<std::string>, toText) \
      F(std::optional<QelDate>, from) \
      F(std::optional<QelDate>, to) \
      F(QelWeatherElements, elements) \
      F(std::vector<std::string>, other) \
      F(std::string, text)
    QEL_RECORD_TABLE(Period, QEL_PERIOD_FIELDS)
#undef QEL_PERIOD_FIELDS
    friend bool operator==(const Period&, const Period&) = default;
  };
  std::string type;
  std::string station;
  std::optional<std::string> issuedText;
  std::optional<QelDate> issued;
  std::string validFromText;
  std::string validToText;
  std::optional<QelDate> validFrom;
  std::optional<QelDate> validTo;
  std::vector<Period> periods;
  // Hashed and written in this order.
#define QEL_TAF_FIELDS(F) \
    F(std::string, type) \
    F(std::string, station) \
    F(std::optional<std::string>, issuedText) \
    F(std::optional<QelDate>, issued) \
    F(std::string, validFromText) \
    F(std::string, validToText) \
    F(std::optional<QelDate>, validFrom) \
    F(std::optional<QelDate>, validTo) \
    F(std::vector<Period>, periods)
  QEL_RECORD_TABLE(QelTaf, QEL_TAF_FIELDS)
#undef QEL_TAF_FIELDS
  friend bool operator==(const QelTaf&, const QelTaf&) = default;
};

struct QelPirep {
  struct Field {
    std::string name;  // the two-letter code
    std::string value;
    // Hashed and written in this order.
#define QEL_FIELD_FIELDS(F) \
      F(std::string, name) \
      F(std::string, value)
    QEL_RECORD_TABLE(Field, QEL_FIELD_FIELDS)
#undef QEL_FIELD_FIELDS
    friend bool operator==(const Field&, const Field&) = default;
  };
  bool isUrgent = false;
  std::optional<std::string> station;
  std::optional<std::string> timeText;
  std::optional<QelDate> reported;
  std::vector<Field> fields;

  // The value of the first field of that code ("FL", "TA"...), in report order.
  std::optional<std::string> fieldValue(std::string_view name) const;
  // The flight level of "FL" in feet; none for unknown levels and climbs or descents ("DURC").
  std::optional<int> altitudeFeet() const;
  // The first word of "TA" in degrees Celsius ("M05" is -5).
  std::optional<int> temperatureCelsius() const;
  // Direction and speed from the leading digits of "WV" (three digits of direction, then speed).
  std::optional<std::pair<int, int>> wind() const;

  // Every field but the resolved time.
  friend bool operator==(const QelPirep& a, const QelPirep& b) {
    return a.isUrgent == b.isUrgent && a.station == b.station && a.timeText == b.timeText && a.fields == b.fields;
  }
};

struct QelWindsAloft {
  struct Level {
    int altitude = 0;  // feet
    std::string text;
    std::optional<int> direction;
    std::optional<int> speed;  // knots
    bool isLightAndVariable = false;
    std::optional<int> temperature;
    // Hashed and written in this order.
#define QEL_LEVEL_FIELDS(F) \
      F(int, altitude) \
      F(std::string, text) \
      F(std::optional<int>, direction) \
      F(std::optional<int>, speed) \
      F(bool, isLightAndVariable) \
      F(std::optional<int>, temperature)
    QEL_RECORD_TABLE(Level, QEL_LEVEL_FIELDS)
#undef QEL_LEVEL_FIELDS
    friend bool operator==(const Level&, const Level&) = default;
  };
  std::string station;
  std::string validText;
  std::optional<QelDate> valid;
  std::optional<int> forecastHours;
  std::vector<Level> levels;
  // Hashed and written in this order.
#define QEL_WINDS_ALOFT_FIELDS(F) \
    F(std::string, station) \
    F(std::string, validText) \
    F(std::optional<QelDate>, valid) \
    F(std::optional<int>, forecastHours) \
    F(std::vector<Level>, levels)
  QEL_RECORD_TABLE(QelWindsAloft, QEL_WINDS_ALOFT_FIELDS)
#undef QEL_WINDS_ALOFT_FIELDS
  friend bool operator==(const QelWindsAloft&, const QelWindsAloft&) = default;
};
