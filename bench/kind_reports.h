#pragma once
// Reports of aircraft, vessels and APRS stations for the benches, as their feeds deliver them and
// decoded by the project's own decoders: readsb lines, AIS sentences, APRS TNC2 lines.

#include <cmath>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "bench/ais_lines.h"
#include "feeds/adsb/decoders/adsb_report.h"
#include "feeds/ais/ais_waypoint_reader.h"
#include "feeds/ais/decoders/ais_assembler.h"
#include "feeds/aprs/decoders/aprs_decoder.h"
#include "model/waypoint.h"
#include "world/report_waypoints.h"

namespace bench_reports {

inline std::string aprsDegrees(double value, bool latitude) {
  // APRS "ddmm.mmN" / "dddmm.mmE".
  const char hemisphere = latitude ? (value < 0 ? 'S' : 'N') : (value < 0 ? 'W' : 'E');
  const double magnitude = std::fabs(value);
  const int whole = int(magnitude);
  char text[48];
  std::snprintf(text, sizeof text, latitude ? "%02d%05.2f%c" : "%03d%05.2f%c", whole,
                (magnitude - whole) * 60.0, hemisphere);
  return text;
}

// The readsb line of aircraft `target` at `at`, decoded.
inline std::vector<QelWaypoint> readsbReports(int target, int step, QelLocation at, QelDate now) {
  char line[512];
  std::snprintf(line, sizeof line,
                R"({"now":%.1f,"hex":"%06x","type":"adsb_icao","flight":"TVL%04d ","alt_baro":%d,)"
                R"("alt_geom":%d,"gs":%.1f,"track":%.1f,"baro_rate":%d,"squawk":"1000",)"
                R"("category":"A3","lat":%.6f,"lon":%.6f,"nic":8,"rc":186,"seen_pos":0.2,)"
                R"("version":2,"nac_p":9,"nac_v":1,"sil":3,"sil_type":"perhour","messages":%d,)"
                R"("seen":0.1,"rssi":%.1f})",
                now.unixSeconds(), 0x400000 + target, target, 30000 + step * 8,
                30500 + step * 8, 450.0 + step % 5, 45.0 + (step % 2 ? 3 : -3), step % 3 * 64,
                at.latitude, at.longitude, 1000 + step * 12, -20.0 - step % 7);
  const auto decoded = QelAdsbReport::decodeReadsbLine(line, now);
  if (!decoded) return {};
  return {decoded->waypoint()};
}

// The AIS reports of vessel `target` at `at`: a class A (or, for every third, class B) position,
// and at every tenth step a two-part static report before it.
inline std::vector<QelWaypoint> aisReports(QelAisAssembler& assembler, int target, int step,
                                           QelLocation at, QelDate now) {
  std::vector<QelWaypoint> reports;
  const auto add = [&](const std::string& line) {
    auto result = assembler.process(line, now);
    if (auto* message = std::get_if<QelAisMessage>(&result))
      reports.push_back(QelAisWaypointReader::makeWaypoint(std::move(*message), now));
  };
  const int mmsi = 211000000 + target;
  int fill = 0;
  if (step % 10 == 5) {
    // A static report in two parts between the positions.
    bench_ais::BitWriter s;
    s.put(5, 6);
    s.put(0, 2);
    s.put(mmsi, 30);
    for (int b = 38; b < 424; ++b) s.bits.push_back(uint8_t((b * 7 + target) % 3 == 0));
    const std::string payload = s.armoured(fill);
    add(bench_ais::sentence(payload.substr(0, 60), 0, 2, 1, std::to_string(target % 10)));
    add(bench_ais::sentence(payload.substr(60), fill, 2, 2, std::to_string(target % 10)));
  }
  const bool classB = target % 3 == 0;
  bench_ais::BitWriter w;
  w.put(classB ? 18 : 1, 6);
  w.put(0, 2);
  w.put(mmsi, 30);
  if (classB) {
    w.put(0, 8);
  } else {
    w.put(0, 4);              // under way
    w.put(step % 5 - 2, 8);   // rate of turn
  }
  w.put(120 + step % 9, 10);  // speed over ground, tenths of a knot
  w.put(1, 1);
  w.put(int64_t(std::lround(at.longitude * 600000.0)), 28);
  w.put(int64_t(std::lround(at.latitude * 600000.0)), 27);
  w.put(530 + step % 11, 12);  // course, tenths of a degree
  w.put(53 + step % 3, 9);
  w.put((step * 10) % 60, 6);
  w.put(0, classB ? 29 : 25);
  add(bench_ais::sentence(w.armoured(fill), fill, 1, 1, ""));
  return reports;
}

// The APRS report of station `target` at `at`: a weather station (even targets) or a car with a
// comment.
inline std::vector<QelWaypoint> aprsReports(int target, int step, QelLocation at, QelDate now) {
  std::string line;
  char number[128];
  if (target % 2 == 0) {
    // A weather station: its readings change from report to report.
    std::snprintf(number, sizeof number, "_%03d/%03dg%03dt%03dr%03dp%03dP%03dh%02db%05d",
                  (step * 7) % 360, 4 + step % 5, 9 + step % 7, 60 + step % 9, step % 3,
                  step % 11, step % 13, 40 + step % 50, 10100 + step % 40);
    line = "WX" + std::to_string(1000 + target) + ">APRS,TCPIP*,qAC,T2TEST:!" +
           aprsDegrees(at.latitude, true) + "/" + aprsDegrees(at.longitude, false) + number +
           " Davis Vantage Pro2 on the roof";
  } else {
    std::snprintf(number, sizeof number, ">%03d/%03d/A=%06d", (step * 13) % 360, 30 + step % 20,
                  1200 + step);
    line = "N" + std::to_string(1000 + target) + "-9>APDR16,WIDE1-1,qAR,RELAY:=" +
           aprsDegrees(at.latitude, true) + "/" + aprsDegrees(at.longitude, false) + number +
           " On the road to the coast, 146.520 MHz";
  }
  const auto packet = QelAprsDecoder::decodeTnc2Line(QelAprsDecoder::bytesOf(line), now);
  if (!packet || !packet->location) return {};
  return {qelAprsPacketWaypoint(*packet)};
}

}  // namespace bench_reports
