// The readsb, dump978 and datalink lines are read straight from their text; the same decoders
// also read a value tree of the line. Over the fuzz corpora, the golden lines and many mutations
// of them (bad bytes, cut strings, repeated members, escapes), both readings must give the same
// verdict and the same report or message, field by field.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/json_value.h"
#include "feeds/adsb/decoders/adsb_report.h"
#include "feeds/datalink/decoders/datalink_decoder.h"
#include "tests/feeds/datalink_lines.h"

namespace line_decoders_differential_test {

// Feeds each JSON line to two readings of the same decoder and fails on the first line where they
// differ. Seeds come from the fuzz corpus folders and from handwritten lines; mutated() multiplies
// them, and each test then builds the expected result from a QelJsonValue tree and compares it
// with what the direct line reading returns. Both sides get this fixed time as the moment of
// reception, so no difference can come from the clock.
const QelDate kNow = QelDate::fromUnixSeconds(1700000010);

// Reads each file of one corpus folder as raw bytes, since binary mode leaves line ends and
// invalid bytes alone. An empty folder fails the test here instead of letting it pass with nothing
// compared.
std::vector<std::string> corpus(const std::string& target) {
  std::vector<std::string> texts;
  const std::filesystem::path folder = std::filesystem::path(QEL_TEST_SOURCE_DIR) / "tests/fuzz/corpus" / target;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    texts.push_back(text.str());
  }
  EXPECT_FALSE(texts.empty()) << folder;
  return texts;
}

// Each seed as it is and in `rounds` mutations of one to three edits each; a fixed seed keeps
// the lines the same on every run.
std::vector<std::string> mutated(const std::vector<std::string>& seeds, int rounds) {
  // A brace list without a terminator, so sizeof below counts exactly these entries and the NUL
  // among them is drawn like the others.
  static const char kBytes[] = {'"', '\\', '{', '}', '[', ']', ',', ':', ' ', '0', '7', '-', '.', 'e',
                                'n', 't', 'f', 'u', 'x', '\0', '\x01', '\xc3', '\xa9', '\xff'};
  std::mt19937 random(52);
  std::vector<std::string> lines;
  for (const std::string& seed : seeds) {
    lines.push_back(seed);
    // An empty seed has no position to edit, and the modulo by its size would divide by zero.
    if (seed.empty()) continue;
    for (int round = 0; round < rounds; ++round) {
      std::string text = seed;
      const int edits = 1 + int(random() % 3);
      // Erasing can empty a one-byte text before the edits are used up, so the size is checked
      // again before each edit.
      for (int e = 0; e < edits && !text.empty(); ++e) {
        const size_t at = random() % text.size();
        const char c = kBytes[random() % sizeof kBytes];
        switch (random() % 5) {
          case 0: text[at] = c; break;
          case 1: text.insert(at, 1, c); break;
          case 2: text.erase(at, 1); break;
          case 3: text.insert(at, text.substr(at, random() % 40)); break;  // repeated members
          // The escape for the letter e. Inside a string or member name both readings have to
          // decode it alike; outside one it breaks the syntax, and both have to refuse it.
          default: text.insert(at, "\\u0065"); break;
        }
      }
      lines.push_back(std::move(text));
    }
  }
  return lines;
}

// Every field of a message but its identity (operator== compares identities only).
#define QEL_COMPARED_FIELDS(F) F(received) F(link) F(configId) F(station) F(decoder) F(decoderVersion) F(frequencyHz) F(channelIndex) F(signalLevel) F(noiseLevel) F(frequencySkew) F(burstLength) F(headerBitsFixed) F(octetsCorrectedByFec) F(errors) F(source) F(destination) F(commandResponse) F(frameType) F(command) F(pollFinal) F(receiveSequence) F(sendSequence) F(poll) F(isDownlink) F(mode) F(registration) F(technicalAck) F(label) F(blockId) F(flight) F(messageNumber) F(sublabel) F(mfi) F(text) F(hasMore) F(crcOk) F(acarsError) F(reassembly) F(departure) F(destinationAirport) F(eta) F(gateOut) F(wheelsOff) F(wheelsOn) F(gateIn) F(arinc622) F(adsc) F(cpdlc) F(mediaAdvisory) F(miam) F(layers) F(frameAddress) F(line) F(leftOut) F(aircraftAddress) F(matchedBy)

// Expands the field list into one check per field, with the field's name in the failure. A field
// added to QelDatalinkMessage is not compared until it is also added to that list. EXPECT_TRUE is
// used because it does not need the values to be printable.
void expectSameMessage(const QelDatalinkMessage& a, const QelDatalinkMessage& b, const std::string& text) {
#define QEL_EXPECT_SAME_(field) EXPECT_TRUE(a.field == b.field) << #field << " of " << text;
  QEL_COMPARED_FIELDS(QEL_EXPECT_SAME_)
#undef QEL_EXPECT_SAME_
}

void expectSameReport(const std::optional<QelAdsbReport>& line, const std::optional<QelAdsbReport>& tree,
                      const std::string& text) {
  // A failed ASSERT leaves just this helper, so the calling loops look at HasFailure() themselves.
  // Two empty results count as agreement.
  ASSERT_EQ(line.has_value(), tree.has_value()) << text;
  if (!line) return;
  EXPECT_EQ(line->address, tree->address) << text;
  EXPECT_TRUE(line->aircraft == tree->aircraft) << text;
  EXPECT_EQ(line->location, tree->location) << text;
  EXPECT_EQ(line->created, tree->created) << text;
  EXPECT_EQ(line->unknownKeys, tree->unknownKeys) << text;
  EXPECT_EQ(line->usesGeometricAltitude, tree->usesGeometricAltitude) << text;
}

// Packs awkward input into one valid line: hex given twice with different values, numbers and
// flags in strings, a fraction for a flag, an exponent, an escaped letter, and unknown nested
// members.
constexpr const char* kReadsbLine =
    R"({"now":1700000000.5,"hex":"~a1b2c3","type":"adsb_icao","flight":"UAL123  ","r":"N12345",)"
    R"("alt_baro":"ground","alt_geom":35575,"gs":451.5,"ias":270.5,"mach":0.784,"track":-273.25,)"
    R"("nav_modes":["autopilot",7,"vnav"],"lat":37.5,"lon":-122.25,"nic":"8","alert":"1","spi":2.5,)"
    R"("emergency":"odd","sil_type":"perhour","mlat":[],"tisb":["callsign"],"messages":1e3,)"
    R"("lastPosition":{"lat":37.4,"lon":-122.2,"x":1},"acas_ra":{"advisory":"Climb","y":[1]},)"
    R"("extra":{"b":[1,{"c":"d/e"}],"a":null},"note":"caf\u00e9","hex":"dup","ground":true})";

TEST(LineDecodersDifferential, ReadsbLinesReadAsTheirTrees) {
  // Whole aircraft.json documents are added to the line seeds too; the decoder must treat them as
  // their trees are treated, whether or not they are usable as a line.
  auto seeds = corpus("fuzz_readsb");
  for (const auto& text : corpus("fuzz_aircraft_json")) seeds.push_back(text);
  seeds.push_back(kReadsbLine);
  for (const std::string& text : mutated(seeds, 400)) {
    const auto tree = QelJsonValue::parse(text);
    std::optional<QelAdsbReport> expected;
    // Text that does not parse, or parses to something other than an object, leaves the
    // expectation empty, so the line reader has to refuse it as well.
    if (tree && tree->isObject()) expected = QelAdsbReport::decodeReadsb(*tree, kNow, QelAircraft::Format::readsbJson);
    expectSameReport(QelAdsbReport::decodeReadsbLine(text, kNow), expected, text);
    if (HasFailure()) return;  // the first disagreement is enough
  }
}

TEST(LineDecodersDifferential, Dump978LinesReadAsTheirTrees) {
  auto seeds = corpus("fuzz_dump978");
  // Repeats lat inside the position, puts numbers and flags in strings, and uses 4294967295, the
  // largest unsigned 32-bit value, as an offset.
  seeds.push_back(
      R"({"address":"a1b2c3","address_qualifier":"tisb_trackfile","position":{"lat":45.5,"lon":-122.5,"lat":1},)"
      R"("metadata":{"rssi":-22.3,"received_at":1700000000.05,"x":2},"aircraft_size":{"length":"15"},)"
      R"("capability_codes":{"uat_in":true,"es_in":"1"},"mode_indicators":{"vnav":1,"lnav":true},)"
      R"("selected_heading":-90.5,"gps_lateral_offset":4294967295,"nic":6,"nic_supplement":true,"zz":0})");
  for (const std::string& text : mutated(seeds, 400)) {
    const auto tree = QelJsonValue::parse(text);
    std::optional<QelAdsbReport> expected;
    // Unlike the readsb test, this hands over a parsed value of whatever kind, so refusing arrays
    // or bare numbers is left to decodeDump978.
    if (tree) expected = QelAdsbReport::decodeDump978(*tree, kNow);
    expectSameReport(QelAdsbReport::decodeDump978Line(text, kNow), expected, text);
    if (HasFailure()) return;
  }
}

TEST(LineDecodersDifferential, DatalinkLinesReadAsTheirTrees) {
  using namespace datalink_lines;
  auto seeds = corpus("fuzz_datalink");
  for (const std::string* line : {&kVdl2AcarsDownlink, &kVdl2ReceiveReady, &kVdl2Xid, &kVdl2AtnCpdlc, &kVdl2Squitter,
                                  &kVdl2OooiReport, &kAcarsAdsc, &kAcarsCpdlcUplink, &kAcarsMediaAdvisory, &kAcarsFreeText})
    seeds.push_back(*line);
  // Here vdl2 occurs twice, first as an object and then as a string, and the times and the
  // frequency are numbers written as strings.
  seeds.push_back(R"({"vdl2":{"avlc":{"src":{"addr":"a"},"x25":{"clnp":{"cpdlc":{"err":true}}},"xid":{},"acars":5},)"
                  R"("t":{"sec":"1700000009","usec":"5e5"},"freq":"1.5e8"},"vdl2":"second","label":"H1"})");
  // Without a vdl2 member this takes the acarsdec path, with name and cpdlc each repeated inside
  // their objects.
  seeds.push_back(R"({"label":"A","mode":2,"ack":false,"app":{"name":"x","name":"ACARSDEC"},"end":1,)"
                  R"("libacars":{"miam":{"single_transfer":{}},"cpdlc":{"a":1},"cpdlc":{"b":2}},"tail":" . "})");
  // Oversized lines, which are cut down before they are read: a long text, many report tags.
  std::string longText(QelDatalinkDecoder::kLineLimit + 500, 'x');
  // Puts a two-byte character across the text limit: its first byte is the last one within the
  // limit, its second the first beyond it. A cut at that byte count would split it.
  longText.replace(QelDatalinkDecoder::kTextLimit - 1, 2, "\xc3\xa9");
  seeds.push_back(R"({"label":"H1","mode":"2","tail":".N1","text":")" + longText + R"("})");
  std::string tags;
  // Numbers from 0 to 899 make each tag distinct. The tags come to 25,989 bytes: 25 fixed bytes
  // for each, 2,590 digits and 899 commas.
  for (int i = 0; i < 900; ++i) tags += std::string(i ? "," : "") + R"({"ack":{"contract_num":)" + std::to_string(i) + "}}";
  seeds.push_back(R"({"vdl2":{"avlc":{"src":{"addr":"A1B2C3","type":"Aircraft"},"acars":{"label":"H1",)"
                  R"("arinc622":{"adsc":{"tags":[)" + tags + R"(]}}}},"t":{"sec":1700000009}}})");
  for (const std::string& text : mutated(seeds, 300)) {
    // The tree path: the whole line parsed, an oversized one cut down and written again.
    auto tree = QelJsonValue::parse(text);
    std::optional<QelDatalinkMessage> expected;
    std::string line = text;
    int64_t leftOut = 0;
    // The size of the original text decides, and a line of exactly the limit is left as it is.
    if (tree && tree->isObject() && text.size() > QelDatalinkDecoder::kLineLimit) {
      tree = QelDatalinkDecoder::reducedTree(*tree, leftOut);
      line = tree->jsonText();
      // A line still too long after the reduction is expected to give no message at all.
      if (line.size() > QelDatalinkDecoder::kLineLimit) tree.reset();
    }
    if (tree && tree->isObject()) {
      const QelJsonValue* frame = tree->find("vdl2");
      // A vdl2 member that is not an object does not select the VDL2 decoder; such a line is read
      // as acarsdec. The decoders get the rewritten line, because the message's line field is
      // compared too.
      expected = frame && frame->isObject() ? QelDatalinkDecoder::decodeDumpvdl2(*tree, line, kNow)
                                            : QelDatalinkDecoder::decodeAcarsdec(*tree, line, kNow);
      // The tree decoders are not given this count, so it is added here before the comparison.
      if (expected) expected->leftOut = leftOut;
    }
    const auto message = QelDatalinkDecoder::decodeJson(text, kNow);
    // Stops the test on different verdicts, which also makes it certain that expected holds a
    // value when it is dereferenced below.
    ASSERT_EQ(message.has_value(), expected.has_value()) << text;
    if (message) expectSameMessage(*message, *expected, text);
    if (HasFailure()) return;
  }
}

}  // namespace line_decoders_differential_test
