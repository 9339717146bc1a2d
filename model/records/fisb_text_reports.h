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
  friend bool operator==(const QelSuaSchedule&, const QelSuaSchedule&) = default;
};

struct QelFisbUnavailable {
  std::optional<std::string> issuedText;
  std::optional<QelDate> issued;
  std::vector<std::string> centers;
  std::optional<std::string> product;
  std::string text;  // as handed in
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
  friend bool operator==(const QelAdvisory&, const QelAdvisory&) = default;
};

// The weather groups of a METAR or of one TAF period.
struct QelWeatherElements {
  struct Cloud {
    std::string cover;           // FEW, SCT, BKN, OVC
    std::optional<int> height;   // feet
    std::optional<std::string> type;  // CB, TCU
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
  friend bool operator==(const QelTaf&, const QelTaf&) = default;
};

struct QelPirep {
  struct Field {
    std::string name;  // the two-letter code
    std::string value;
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
    friend bool operator==(const Level&, const Level&) = default;
  };
  std::string station;
  std::string validText;
  std::optional<QelDate> valid;
  std::optional<int> forecastHours;
  std::vector<Level> levels;
  friend bool operator==(const QelWindsAloft&, const QelWindsAloft&) = default;
};
