/*
 * Builds one station and one aircraft by assigning literals to a fresh record and returning it by
 * value. Nested parts such as path, weather, telemetry and the advisory are filled as locals
 * first, then assigned to their parent. The two builders share no state, and `kNoon` is an
 * ordinary parameter, so a caller picks the instant and the same argument gives the same values.
 * Changing a literal here changes what callers compare against.
 */
#pragma once
// Records with something in every field the detail sections show, shared by the tests that pin
// every row and the benchmarks that time the busiest case. `kNoon` is the time every dated field
// is set from.

#include <string>
#include <vector>

#include "common/date.h"
#include "model/aprs/station.h"
#include "model/records/aircraft.h"

// A station with something in every section.
inline QelStation qelFullStation(QelDate kNoon) {
  // The fields are filled independently and need not describe one possible packet: the position
  // form is Mic-E, for instance, while the weather's raw format is positionless.
  QelStation s;
  s.kind = QelStation::Kind::station;
  s.symbol = QelAprsSymbol{"/", ">", QelAprsSymbol::Source::destination};
  s.destination = "APY05D";
  s.deviceVendor = "Yaesu";
  s.deviceModel = "FT5D";
  s.deviceClass = "ht";
  s.deviceOS = "RTOS";
  s.unknownMicESuffix = "_Z";
  s.canMessage = true;

  s.reportedTime = kNoon;
  s.timeForm = QelStation::TimeForm::dhmZulu;
  s.positionForm = QelStation::PositionForm::micE;
  s.ambiguity = 2;
  s.daoDatum = "W";
  s.daoPrecision = "base91";
  s.gridSquare = "JO59jw";
  s.gpsFixCurrent = false;
  s.nmeaSource = "GPS";
  s.compressionOrigin = "software";
  s.altitude = 12345;
  s.course = 225;
  s.speed = 35;
  s.lowercaseHemisphere = true;
  s.nmeaSentence = "$GPRMC";

  s.phg = QelStation::PHG{25, 1280, 6, 90, 4, 12.3};
  s.rangeMiles = 5.25;
  // The last member is left empty, so this value also covers a partly filled DFS.
  s.dfs = QelStation::DFS{3, 20, 3, std::nullopt};
  s.dfBearing = 87;
  s.dfHits = 5;
  s.dfRangeMiles = 3.5;
  s.dfQuality = 6;
  s.frequencyMHz = 146.52;
  s.frequencyFromText = true;
  s.toneHz = 100;
  // Written without a leading zero: in C++ `023` would be octal and give 19.
  s.dcs = 23;
  s.offsetKHz = -600;
  s.frequencyRangeMiles = 25;
  s.beamHeading = 270;
  s.erpWatts = 50;

  QelAprsPath path;
  // The hops carry both flag values, two true and then one false.
  path.hops = {{"N0DIGI", true}, {"WIDE2-1", true}, {"WIDE3", false}};
  path.gateway = "IGATE";
  path.innerPath = "WIDE1-1";
  s.path = path;
  s.heardDirect = true;

  QelStationWeather w;
  w.windDirection = 90;
  w.windSpeed = 12.3;
  w.windGust = 20;
  w.temperature = 71.6;
  w.rainLastHour = 0.1;
  w.rainLast24Hours = 1.25;
  w.rainSinceMidnight = 0.5;
  w.humidity = 55;
  w.pressure = 1013.25;
  w.luminosity = 450;
  w.snowLast24Hours = 2;
  w.rainCounter = 1234;
  w.radiation = 1234.6;
  w.floodLevel = 3.4;
  w.batteryVolts = 12.6;
  w.deviceType = "WX-1";
  w.observed = kNoon;
  w.software = "w";
  w.unitType = "Dvs";
  w.rawFormat = "positionless";
  w.remainder = "xyz";
  // The storm goes into `w` before `w` goes into the station, so both are complete when they are
  // assigned.
  QelStationWeather::Storm storm;
  storm.type = "HC";
  storm.directionDegrees = 300;
  storm.speedKnots = 12;
  storm.sustainedKnots = 90;
  storm.gustKnots = 110;
  storm.pressureMbar = 960;
  storm.hurricaneRadius = 25;
  storm.stormRadius = 100;
  storm.galeRadius = 150;
  w.storm = storm;
  s.weather = w;

  QelTelemetryDefinition d;
  d.project = "Solar";
  // Names and units match by index: 0 is Battery in V, 2 is Temp in C. Index 5 comes after the
  // five analog channels, so Door is the first digital one. The blanks hold the places of unnamed
  // channels and can't be dropped.
  d.names = std::vector<std::string>{"Battery", "", "Temp", "", "", "Door"};
  d.units = std::vector<std::string>{"V", "", "C", "", "", "open"};
  // By the APRS formula a·v² + b·v + c, the raw 123 on channel 0 becomes 12.3, and the raw 80 on
  // channel 2 becomes 0.5 × 80 − 20 = 20. Channels 3 and 4 have no equation.
  d.equations =
      std::vector<QelTelemetryDefinition::Equation>{{0, 0.1, 0}, {0, 1, 0}, {0, 0.5, -20}};
  // One entry against two digital values below, so the second bit has no sense of its own.
  d.bitSense = std::vector<bool>{true};
  // Fixed at 2024-03-05 14:02:22 UTC whatever `kNoon` is, so its distance from `unitsReceived`
  // depends on the argument.
  d.namesReceived = QelDate::fromUnixMillis(1709647402'000 - 60'000);
  d.unitsReceived = kNoon;
  s.telemetryDefinition = d;
  QelTelemetry t;
  t.sequence = 42;
  // The empty fourth value keeps 2.5 on channel 4.
  t.analog = {123.0, 7.0, 80.0, std::nullopt, 2.5};
  t.digital = std::vector<bool>{true, false};
  t.isBase91 = true;
  t.comment = "hello";
  s.telemetry = t;

  s.status = "On the air";
  s.statusTime = kNoon;
  s.statusReceived = kNoon;
  s.beaconText = "Beacon";
  s.capabilities = QelStation::Capabilities{{"MSG_CNT", "12"}, {"IGATE", ""}};
  s.micEMessage = "En Route";
  s.micEMessageIsCustom = false;
  s.micEType = " ";
  s.micEPathCode = 2;
  s.micEStatusText = "Hi";

  s.userDefinedId = "A";
  s.userDefinedType = "B";
  s.userDefinedData = "xyz";
  s.query = "APRSD";
  s.lastInvalidData = "junk";
  s.area = QelAreaObject{12, 12, 0.5, 2.25, 3};
  s.signpost = "55";
  s.lastDataType = "micE";
  // Two types tie at 5, so an order by count alone doesn't settle which comes first.
  s.packetCounts = {{"position", 5}, {"status", 5}, {"micE", 9}};
  s.received = kNoon;
  s.lastInformation = "`abc";
  return s;
}

// Every field the aircraft sections show, so one comparison pins the order and wording of every row.
inline QelAircraft qelFullAircraft(QelDate kNoon) {
  QelAircraft a;
  a.addressType = QelAircraft::AddressType{"adsb_icao"};
  a.callsign = "DLH4AB";
  a.category = "A3";
  a.adsbVersion = 2;
  a.registration = "D-AIKO";
  a.typeCode = "A333";
  a.typeDescription = "Airbus A330-300";
  a.owner = "Lufthansa";
  a.year = "2004";
  // Two separate bits, 10 in all; bits 1 and 4 stay clear.
  a.dbFlags = 2 | 8;
  a.baroAltitude = 36150;
  a.geomAltitude = 36275;
  a.onGround = false;
  // The two rates have opposite signs, so swapping them would show.
  a.baroRate = -1216;
  a.geomRate = 64;
  a.groundSpeed = 451.3;
  a.indicatedAirspeed = 262;
  a.trueAirspeed = 470;
  a.mach = 0.8;
  a.track = 44.5;
  // Rounded to whole degrees this gives 360, not 0.
  a.calculatedTrack = 359.6;
  a.trackRate = -0.25;
  a.roll = 1.5;
  a.magneticHeading = 40.2;
  a.trueHeading = 42;
  a.selectedAltitudeMcp = 36000;
  a.selectedAltitudeFms = 38000;
  // Negative on purpose of range: as a compass heading, -90.4 is 269.6.
  a.selectedHeading = -90.4;
  a.altimeterSetting = 1013.25;
  // The last entry is not a readsb mode name, so it stands for an unknown mode.
  a.navModes =
      std::vector<std::string>{"autopilot", "vnav", "althold", "approach", "lnav", "tcas", "foo"};
  a.squawk = "1200";
  a.emergency = QelAircraft::Emergency::none;
  a.alert = true;
  a.spi = false;
  QelAcasAdvisory ra;
  ra.advisory = "Climb";
  ra.complement = "Do not descend";
  ra.threatAddress = "4CA2D1";
  ra.ara = "4100";
  ra.rat = false;
  ra.mte = false;
  ra.tti = "1";
  ra.downlinkFormat = 16;
  ra.bytes = "E1990000";
  ra.message = "ra";
  ra.at = kNoon;
  a.acasAdvisory = ra;
  a.nic = 8;
  a.radiusOfContainment = 186;
  a.nicBaro = 1;
  a.nacPosition = 9;
  a.nacVelocity = 2;
  a.sil = 3;
  a.silType = QelAircraft::SilType::perhour;
  a.gva = 2;
  a.sda = 2;
  a.positionAge = 12.5;
  // Its NIC and radius differ from the current pair above: 7 with 370 against 8 with 186.
  QelLastPosition last;
  last.location = QelLocation{52.5, 13.25};
  last.nic = 7;
  last.radiusOfContainment = 370;
  last.age = 30;
  a.lastPosition = last;
  a.gpsOkBefore = kNoon;
  a.gpsOkLocation = QelLocation{52.5, 13.25};
  a.roughLocation = QelLocation{52.4, 13.3};
  a.mlatFields = std::vector<std::string>{"lat", "lon", "alt_baro", "gs"};
  a.tisbFields = std::vector<std::string>{"callsign", "squawk"};
  a.windDirection = 270;
  a.windSpeed = 35;
  a.outsideAirTemperature = -52;
  a.totalAirTemperature = -25;
  a.messages = 12345;
  a.messageAge = 0.4;
  a.rssi = -12.3;
  a.receiverDistance = 12.4;
  a.receiverBearing = 45.4;
  a.pointDistance = 100;
  a.pointBearing = 180;
  // Keys are out of alphabetical order and `c` has an empty value.
  a.extras = QelAircraft::Extras{{"b", "2"}, {"a", "1"}, {"c", ""}};
  a.format = QelAircraft::Format::readsbJson;
  a.received = kNoon;
  a.sbsCounts = {{4, 120}, {1, 4}};
  QelAircraftUat uat;
  uat.addressQualifier = QelAircraftUat::AddressQualifier{"tisb_icao"};
  uat.mopsVersion = 2;
  uat.received = kNoon;
  a.uat = uat;
  return a;
}
