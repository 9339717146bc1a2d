#pragma once
// The receiver box's datalink decoders (acarsdec for ACARS, dumpvdl2 for VDL2) write one JSON
// object per message and line; this turns one such line into a QelDatalinkMessage. The format is
// recognised line by line: a top-level "vdl2" object is dumpvdl2's, a line whose "app" names
// acarsdec, or which has both "label" and "mode", is acarsdec's. The application data that either
// decoder printed inside the line (ARINC 622, ADS-C, CPDLC, media advisory, MIAM, the ATN layers)
// is read into the message as well.
//
// Reading is lenient: a missing member, or one of another kind than expected, leaves only its own
// field absent; numbers may also be written as strings whose whole text is a number; flags are
// JSON booleans only. Nothing throws: a line that gives no message is simply nothing.
//
// What one message may hold is bounded: a line longer than kLineLimit bytes is cut down before it
// is decoded (texts to kTextLimit bytes, lists and objects to their first kElementLimit entries)
// and the message keeps the cut line, written again, as its `line`; what was cut is counted in
// its `leftOut`. A line that even so stays too long gives no message. So a peer's 50 kB texts or
// thousands of ADS-C report tags cost every holder of the message (the live store, the history's
// stored and indexed text) no more than a real receiver's largest lines.
//
// decodeJson is a pure function of the line and the fallback time (apart from each message's new
// random id and the current locale of the CPDLC number texts), so the history rebuilds a stored
// message by decoding its line again with its stored time. A decoder's own time stamp more than
// 60 s away from the fallback time is not believed (a receiver box without a real-time clock) and
// the fallback time is used.
//
// A line is read straight from its text (QelJsonCursor); only the application data becomes a
// value tree. The functions below that take a tree read it as a line's text is read.
//
// Plain C++, any thread. Recursion follows the JSON's nesting, which the readers limit to 200
// levels.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/date.h"
#include "common/json_value.h"
#include "model/records/datalink_message.h"

class QelDatalinkDecoder {
 public:
  QelDatalinkDecoder() = delete;

  // How far a decoder's own time may lie from the time the line was read.
  static constexpr double kClockSkewLimit = 60;
  // The bounds of one message (see above); a real receiver's lines stay well below them.
  static constexpr size_t kLineLimit = 16384;
  static constexpr size_t kTextLimit = 4096;
  static constexpr size_t kElementLimit = 64;

  // One line: parsed once, then dumpvdl2's or acarsdec's decoding; nothing for a line that is not
  // a JSON object or that neither recognises. `line` becomes the message's `line`.
  static std::optional<QelDatalinkMessage> decodeJson(std::string_view line, QelDate fallback);
  // The tree of an oversized line cut down to the bounds: long strings end at a character
  // boundary within kTextLimit bytes, arrays and objects keep their first kElementLimit entries.
  // What goes is added to `leftOut` (bytes of text, entries).
  static QelJsonValue reducedTree(const QelJsonValue& value, int64_t& leftOut);

  // acarsdec --------------------------------------------------------------------------------------

  // "app"."name" is "acarsdec" in any letter case, or the object has both "label" and "mode".
  static bool looksLikeAcarsdec(const QelJsonValue& value);
  // Nothing only when the value is not an object or is not recognised.
  static std::optional<QelDatalinkMessage> decodeAcarsdec(const QelJsonValue& value, std::string_view line,
                                                          QelDate fallback);
  // A string with spaces and tabs trimmed from both ends; nothing when nothing is left.
  static std::optional<std::string> trimmedText(const QelJsonValue* value);

  // dumpvdl2 --------------------------------------------------------------------------------------

  // Nothing only when the value has no "vdl2" object.
  static std::optional<QelDatalinkMessage> decodeDumpvdl2(const QelJsonValue& value, std::string_view line,
                                                          QelDate fallback);
  // An AVLC address from an object with a text "addr" (upper-cased), else nothing.
  static std::optional<QelDatalinkMessage::AvlcAddress> avlcAddress(const QelJsonValue* value);
  // The twelve layer names the walk below the AVLC frame records.
  static bool isLayerName(std::string_view key);
  // Records the layer names met below the frame, depth first, and decodes a "cpdlc" member; it
  // enters only members with layer names, and no object more than 11 levels below the frame.
  static void collectLayers(QelDatalinkMessage& message, const QelJsonValue& value, int depth);
  // Departure, destination and OOOI times from a downlink Q-label report, at fixed character
  // positions of the text.
  static void applyQLabel(QelDatalinkMessage& message);
  // `length` characters from `start`, spaces and tabs trimmed; nothing when the text is too short
  // or nothing is left.
  static std::optional<std::string> textField(const std::vector<std::string_view>& characters, size_t start,
                                              size_t length);
  // A four-digit time at `start`, kept as sent.
  static std::optional<std::string> textTime(const std::vector<std::string_view>& characters, size_t start);

  // Application data --------------------------------------------------------------------------------

  // Walks an application tree (acarsdec's "libacars", dumpvdl2's "acars" object) into the message:
  // the ARINC 622 header, ADS-C, CPDLC, media advisory and MIAM, and the names of the layers met.
  static void decodeLibacars(const QelJsonValue& tree, QelDatalinkMessage& message);
  // The ten member keys that walk decodes (each names a layer); others it passes over.
  static bool isApplicationKey(std::string_view key);
  // One member of an application tree with one of those keys.
  static void decodeApplication(std::string_view key, const QelJsonValue& value, QelDatalinkMessage& message);
  static bool isAdscReportKind(std::string_view name);
  static QelAdscReport decodeAdscTags(const QelJsonValue& value);
  static std::optional<QelAdscReport::Waypoint> decodeAdscWaypoint(const QelJsonValue* value);
  static QelCpdlcSummary decodeCpdlc(const QelJsonValue& value);
  static QelMediaAdvisory decodeMediaAdvisory(const QelJsonValue& value);
  // The value of the first member keyed `key`, an object's own members before anything below it.
  static const QelJsonValue* findKey(std::string_view key, const QelJsonValue& value);
  // From the first key, nearest level first, that says "downlink" or "uplink"; three levels deep.
  static std::optional<bool> cpdlcDirection(const QelJsonValue& value, int depth);
  static void collectCpdlcElements(const QelJsonValue& value, std::vector<QelCpdlcSummary::Element>& elements);
  static std::vector<std::string> cpdlcValues(const QelJsonValue* value);
  // At most three fraction digits in the current locale, no trailing zeros, no grouping.
  static std::string formatCpdlcNumber(double value);

 private:
  static void appendCpdlcValues(const QelJsonValue& value, std::vector<std::string>& out);
};
