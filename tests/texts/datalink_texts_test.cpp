// The datalink message texts: category, sender, kind tag and summary line, the vocabularies,
// the detail sections of a message (with its ADS-C, CPDLC and decoder-field rows) and the
// "Datalink" section of an aircraft's summary.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/display_locale.h"
#include "texts/datalink_sections.h"
#include "texts/datalink_summary_texts.h"
#include "texts/datalink_texts.h"
#include "texts/decoder_field_rows.h"

namespace datalink_texts_test {

using Category = QelDatalinkCategory;
using Edit = std::function<void(QelDatalinkMessage&)>;

// Starts from a minimal ACARS message and applies edit last, so a test names only the fields it is
// about and may replace the defaults. The null check is needed because calling an empty
// std::function throws.
QelDatalinkMessage acars(const Edit& edit = nullptr) {
  QelDatalinkMessage m;
  // Falls at 22:13:20 UTC. The Received row and the hour chosen for ADS-C times are checked
  // against this moment, so changing it breaks those expectations.
  m.received = QelDate::fromUnixSeconds(1700000000);
  m.layers = {"acars"};
  if (edit) edit(m);
  return m;
}

// Sets link and layers after acars() has run edit, so an edit that touches either is overwritten;
// layers have to come in through the first argument.
QelDatalinkMessage vdl2(std::vector<std::string> layers, const Edit& edit = nullptr) {
  QelDatalinkMessage m = acars(edit);
  m.link = QelDatalinkMessage::Link::vdl2;
  m.layers = std::move(layers);
  return m;
}

const QelDetailSection* section(const std::vector<QelDetailSection>& sections, const std::string& title) {
  for (const auto& s : sections)
    if (s.title == title) return &s;
  return nullptr;
}

// Copies the value out, which lets tests pass a temporary list of sections. A missing section and
// a missing row both give nullopt, so EXPECT_FALSE(row(...)) proves that the row is absent but not
// that its section is present.
std::optional<std::string> row(const std::vector<QelDetailSection>& sections, const std::string& title,
                               const std::string& label) {
  if (const auto* s = section(sections, title))
    for (const auto& r : s->rows)
      if (r.label == label) return r.value;
  return std::nullopt;
}

class DatalinkTexts : public ::testing::Test {
 protected:
  // Runs before every test of the fixture, so that formatted texts such as 1,234 start from the
  // same locale source whatever ran earlier.
  void SetUp() override { qelInstallDisplayLocaleSource(nullptr); }
};

TEST_F(DatalinkTexts, CategoryRulesInOrder) {
  struct Case {
    const char* what;
    QelDatalinkMessage message;
    Category category;
  };
  // Several rows satisfy more than one rule and so fix the order. A gate time under label QA is a
  // gate event, but under Q0 the link test wins; label 15 beats plain words; SQ beats its text.
  // Whitespace alone counts as no text. Free text needs length and lower case: 15 characters stay
  // with the airline category, 16 with 12 in lower case pass, and long upper-case words do not.
  // METARS shows that a weather word must match whole, not as a prefix.
  const Case cases[] = {
      {"frame without layers", vdl2({}), Category::linkManagement},
      {"ATN frame", vdl2({"avlc", "x25", "clnp"}), Category::atn},
      {"CM frame", vdl2({"avlc", "x25", "context_mgmt"}), Category::trafficControl},
      {"XID frame", vdl2({"avlc", "xid"}), Category::linkManagement},
      {"ACARS in VDL2 goes by the ACARS rules",
       vdl2({"avlc", "acars"}, [](auto& m) { m.text = "please call ops when on the ground"; }), Category::freeText},
      {"squitter with text", acars([](auto& m) { m.label = "SQ"; m.text = "02XA"; }), Category::linkManagement},
      {"link test with gate time", acars([](auto& m) { m.label = "Q0"; m.gateOut = "1203"; }),
       Category::emptyOrLinkTest},
      {"gate time", acars([](auto& m) { m.label = "QA"; m.gateOut = "1203"; }), Category::gateAndRunwayTimes},
      {"ADS-C with a report", acars([](auto& m) { m.adsc = QelAdscReport{}; m.adsc->reportKind = "basic_report"; }),
       Category::positionReport},
      {"ADS-C without one", acars([](auto& m) { m.adsc = QelAdscReport{}; }), Category::trafficControl},
      {"nothing in it", acars([](auto& m) { m.label = "H1"; m.text = " \n "; }), Category::emptyOrLinkTest},
      {"position label before words", acars([](auto& m) { m.label = "15"; m.text = "just some plain words here"; }),
       Category::positionReport},
      {"weather word in any case", acars([](auto& m) { m.label = "H1"; m.text = "metar kjfk 121651z"; }),
       Category::weather},
      {"no word boundary", acars([](auto& m) { m.label = "H1"; m.text = "METARS"; }), Category::airline},
      {"maintenance", acars([](auto& m) { m.label = "H1"; m.sublabel = "DF"; m.text = "ENG 1 EGT"; }),
       Category::maintenance},
      {"15 characters", acars([](auto& m) { m.text = "abcdef ghijklmn"; }), Category::airline},
      {"16 characters, 12 lower case", acars([](auto& m) { m.text = "abcdefghijkl MN1"; }), Category::freeText},
      {"upper-case words", acars([](auto& m) { m.text = "AAAAAAAAAAAAAAAAAAAA AAAAAAAAAAAAAAAAAAA B"; }), Category::airline},
  };
  for (const Case& c : cases) EXPECT_EQ(qelDatalinkCategory(c.message), c.category) << c.what;
  EXPECT_EQ(qelDatalinkCategoryTitle(Category::trafficControl), "Air traffic control");
}

TEST_F(DatalinkTexts, SenderAndKindTag) {
  // A blank candidate is passed over: the empty registration and the two-space flight give way to
  // the frame address. The next checks trim the flight, then fall back to the AVLC source address
  // and at last to the name of the link.
  EXPECT_EQ(qelDatalinkSenderTitle(acars([](auto& m) { m.registration = ""; m.flight = "  "; m.frameAddress = "4CA7B5"; })),
            "4CA7B5");
  EXPECT_EQ(qelDatalinkSenderTitle(acars([](auto& m) { m.flight = " EI123 "; })), "EI123");
  EXPECT_EQ(qelDatalinkSenderTitle(vdl2({}, [](auto& m) {
              m.source = QelDatalinkMessage::AvlcAddress{"10916C", std::nullopt, std::nullopt};
            })),
            "10916C");
  EXPECT_EQ(qelDatalinkSenderTitle(vdl2({})), "VDL2");
  EXPECT_EQ(qelDatalinkSenderTitle(acars()), "ACARS");

  EXPECT_EQ(qelDatalinkKindTag(acars([](auto& m) { m.label = "H1"; m.mfi = "M1"; })), "H1 \u00b7 M1");
  // The command shows abbreviated; without one the frame type is used, unless a higher layer is
  // present. The XID check has the same frame type S as the one before it, yet the layer names the
  // tag, and in the longer stack the last layer does.
  EXPECT_EQ(qelDatalinkKindTag(vdl2({"avlc"}, [](auto& m) { m.command = "Receive not Ready"; })), "RNR");
  EXPECT_EQ(qelDatalinkKindTag(vdl2({"avlc"}, [](auto& m) { m.frameType = "S"; })), "S frame");
  EXPECT_EQ(qelDatalinkKindTag(vdl2({"avlc", "xid"}, [](auto& m) { m.frameType = "S"; })), "XID");
  EXPECT_EQ(qelDatalinkKindTag(vdl2({"avlc", "x25", "clnp", "cotp", "cpdlc"})), "CPDLC");
}

TEST_F(DatalinkTexts, SummaryLines) {
  struct Case {
    QelDatalinkMessage message;
    std::string summary;
  };
  const Case cases[] = {
      {acars([](auto& m) { m.gateOut = "1234"; m.departure = "KJFK"; }), "OUT 12:34 \u00b7 KJFK"},
      {acars([](auto& m) { m.wheelsOff = "12:34"; m.departure = "KJFK"; m.destinationAirport = "EGLL"; }),
       "OFF 12:34 \u00b7 KJFK \u2192 EGLL"},
      {acars([](auto& m) {
         m.adsc = QelAdscReport{};
         // The line prints 91 as it came, although latitude ends at 90, and closes with the
         // navigation note. Longitude rounds to two decimals, -30.256 to -30.26, and 35000 ft
         // divided by 100 gives FL350.
         m.adsc->latitude = 91;
         m.adsc->longitude = -30.256;
         m.adsc->altitude = 35000;
       }),
       "Position 91.00, -30.26 at FL350 (navigation lost)"},
      {acars([](auto& m) {
         m.adsc = QelAdscReport{};
         m.adsc->latitude = 10;
         m.adsc->longitude = 10;
         m.adsc->positionAccuracy = -1;
       }),
       "Position 10.00, 10.00 (navigation lost)"},
      {acars([](auto& m) { m.adsc = QelAdscReport{}; }), "ADS-C"},
      {acars([](auto& m) { m.adsc = QelAdscReport{}; m.adsc->otherTags = {"cancel_contract", "ack"}; }),
       "ADS-C cancel contract, ack"},
      {acars([](auto& m) { m.mediaAdvisory = QelMediaAdvisory{}; }), "Link established"},
      {acars([](auto& m) {
         m.mediaAdvisory = QelMediaAdvisory{};
         m.mediaAdvisory->currentLinkCode = "V";
         m.mediaAdvisory->established = false;
         m.mediaAdvisory->time = "12:15:00";
         m.mediaAdvisory->availableLinks = {"VDL2", "SATCOM"};
       }),
       "V lost 12:15:00 \u00b7 has VDL2, SATCOM"},
      {acars([](auto& m) { m.text = " \n\r\n \t  third line  \nfourth"; }), "third line"},
      {acars([](auto& m) { m.text = "\u2028 x"; }), "x"},
      {acars([](auto& m) { m.text = " \n "; m.miam = "single_transfer"; }), "MIAM single transfer"},
      {acars([](auto& m) { m.text = " \n "; m.label = "Q0"; }), "Link test"},
      {acars(), "No text"},
      {acars([](auto& m) { m.cpdlc = QelCpdlcSummary{}; m.label = "AA"; }), "CPDLC"},
      {vdl2({"avlc"}, [](auto& m) { m.command = "Receive Ready"; }), "Receive Ready"},
      {vdl2({"avlc", "x25", "clnp", "x225_spdu"}), "X.25 \u00b7 CLNP \u00b7 Session"},
      {vdl2({"avlc", "xid"}, [](auto& m) {
         // The description is found in the raw JSON line, not in a field set on the message; the
         // next row has no line and falls back to the general XID text.
         m.line = R"({"vdl2":{"avlc":{"xid":{"type_descr":"Ground Station Information Frame"}}}})";
       }),
       "Ground Station Information Frame"},
      {vdl2({"avlc", "xid"}), "Link management (XID)"},
  };
  // Among the rows, text yields its first line that is not blank, trimmed. When the text is blank,
  // the MIAM kind or the name of the label takes its place, and with nothing at all the line says
  // No text. AVLC is left out of the list of layers.
  for (const Case& c : cases) EXPECT_EQ(qelDatalinkSummaryText(c.message), c.summary);
}

TEST_F(DatalinkTexts, Vocabularies) {
  EXPECT_EQ(acarsLabelName("80"), "Airline defined (80 to 8~)");
  EXPECT_EQ(acarsLabelName("8Z"), "Airline defined (80 to 8~)");
  EXPECT_EQ(acarsLabelName("ZZ"), "Label ZZ");
  EXPECT_EQ(acarsLabelName("Q0"), "Link test");
  EXPECT_EQ(datalinkLayerName("x227_apdu"), "ACSE");
  EXPECT_EQ(datalinkLayerName("new"), "new");
  for (const char* same : {"12345", "12:3", "12a4", ""}) EXPECT_EQ(oooiClockText(same), same);
  EXPECT_EQ(oooiUtcText("0915"), "09:15 UTC");
  // UTC is added only when four digits were reformatted; a text that already has a colon comes
  // back as it is, without the suffix.
  EXPECT_EQ(oooiUtcText("09:15"), "09:15");
  struct Ack {
    const char* sent;
    const char* shown;
  };
  // The two symbols are spelled out with the sent character kept in brackets. A single letter or a
  // number is read as a block identifier, while two letters fit neither form and pass through.
  for (const Ack& a : {Ack{"NAK", "NAK"}, Ack{"!", "NAK (!)"}, Ack{"^", "ACK (^)"}, Ack{"A", "Block A"},
                       Ack{"7", "Block 7"}, Ack{"12", "Block 12"}, Ack{"AB", "AB"}})
    EXPECT_EQ(technicalAckText(a.sent), a.shown);
  EXPECT_EQ(arinc622MessageTypeName("fans1a_cpdlc_msg"), "FANS-1/A CPDLC message");
  EXPECT_EQ(adscReportKindName("some_new-kind"), "some new kind");
}

TEST_F(DatalinkTexts, SectionsOfABareMessage) {
  const auto sections = qelDetailSections(vdl2({}, [](auto& m) { m.line = R"({"vdl2":{"station":"x"}})"; }), std::nullopt);
  // Asserts rather than expects, because the lines below index sections[0] and sections[1].
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].title, "Message");
  std::vector<std::string> labels;
  for (const auto& r : sections[0].rows) labels.push_back(r.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Link", "Direction", "Received", "Category"}));
  EXPECT_EQ(row(sections, "Message", "Direction"), "Between ground stations, or to all");
  EXPECT_TRUE(row(sections, "Message", "Received")->starts_with("22:13:20.000 UTC ("));
  EXPECT_EQ(sections[1].rows, (std::vector<QelDetailRow>{{"Matched by", "Not matched"}}));

  const auto plain = qelDetailSections(acars([](auto& m) { m.text = ""; }), true);
  EXPECT_FALSE(row(plain, "Message", "Direction"));
  EXPECT_EQ(row(plain, "Message", "Text"), "(empty)");
}

TEST_F(DatalinkTexts, SectionsOfAFiledMessage) {
  const auto m = vdl2({"avlc", "acars"}, [](auto& m) {
    m.isDownlink = true;
    m.label = "H1";
    m.flight = "BA12";
    m.registration = "G-EUPT";
    m.aircraftAddress = "400ABC";
    m.matchedBy = QelDatalinkMessage::Match::flightCallsign;
    m.source = QelDatalinkMessage::AvlcAddress{"400ABC", "Aircraft", "Airborne"};
    m.frequencyHz = 136975000;
    m.signalLevel = -20.5;
    m.noiseLevel = -35;
    m.station = "home";
    m.decoder = "dumpvdl2";
    m.pollFinal = false;
    m.gateOut = "0915";
    m.line = R"({"vdl2":{"station":"home","avlc":{"src":{"addr":"400ABC","spare":[1,2]},"acars":{"reg":"G-EUPT"}}}})";
  });
  const auto sections = qelDetailSections(m, false);
  std::vector<std::string> titles;
  for (const auto& s : sections) titles.push_back(s.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Message", "Aircraft", "Flight events", "Radio", "Link (VDL2)", "Layers"}));
  EXPECT_EQ(row(sections, "Message", "Label"), "H1 \u00b7 To or from an aircraft terminal");
  // The two-letter airline code BA is replaced by its three-letter form BAW to get the callsign in
  // brackets. The same pair appears in the Matched by row, and the kind of match explains the note
  // behind the ICAO address.
  EXPECT_EQ(row(sections, "Message", "Flight"), "BA12 (BAW12)");
  EXPECT_EQ(row(sections, "Aircraft", "ICAO address"), "400ABC (the aircraft with this flight's callsign)");
  EXPECT_EQ(row(sections, "Aircraft", "Country"), "United Kingdom");
  EXPECT_EQ(row(sections, "Aircraft", "Matched by"), "Flight BA12 = BAW12");
  EXPECT_EQ(row(sections, "Aircraft", "Track"), "No track for it now");
  EXPECT_EQ(row(sections, "Aircraft", "Status"), "Airborne");
  EXPECT_EQ(row(sections, "Flight events", "Out"), "09:15 UTC");
  EXPECT_EQ(row(sections, "Radio", "Frequency"), "136.975 MHz");
  // Signal minus noise: -20.5 - (-35) = 14.5 dB.
  EXPECT_EQ(row(sections, "Radio", "Signal to noise"), "14.5 dB");
  EXPECT_EQ(row(sections, "Radio", "Receiver"), "home (dumpvdl2)");
  EXPECT_EQ(row(sections, "Link (VDL2)", "Source"), "400ABC Aircraft (Airborne)");
  EXPECT_EQ(row(sections, "Link (VDL2)", "Frame"), "P/F 0");
  EXPECT_EQ(row(sections, "Link (VDL2)", "Layers"), "AVLC \u2192 ACARS");
  // Of the raw line, only fields not known to the decoder's list are left. Station, addr and reg
  // are known, so spare alone remains, and its numbers fit in bytes and print as hex.
  EXPECT_EQ(section(sections, "Layers")->rows, (std::vector<QelDetailRow>{{"src \u2192 spare", "0102 (2 octets)"}}));

  auto unmatchedFlight = m;
  unmatchedFlight.flight.reset();
  EXPECT_EQ(qelMatchedByText(unmatchedFlight), "Flight number as callsign");
  // Filed only by its frame address: no Track row, whatever the flag.
  auto unfiled = m;
  unfiled.aircraftAddress.reset();
  unfiled.matchedBy.reset();
  unfiled.frameAddress = "400ABC";
  EXPECT_FALSE(row(qelDetailSections(unfiled, true), "Aircraft", "Track"));
  EXPECT_EQ(row(qelDetailSections(unfiled, true), "Aircraft", "ICAO address"), "400ABC");
}

TEST_F(DatalinkTexts, AdscAndCpdlcRows) {
  auto m = acars([](auto& m) {
    m.adsc = QelAdscReport{};
    m.adsc->reportKind = "basic_report";
    m.adsc->latitude = 51.5;
    m.adsc->longitude = -30.25;
    m.adsc->altitude = 35000;
    m.adsc->secondsPastHour = 1800.5;
    m.adsc->positionAccuracy = 0;
    m.adsc->trueTrack = 359.6;
    m.adsc->trueTrackValid = false;
    m.adsc->windSpeed = 20;
    m.adsc->windDirection = 269.6;
    m.adsc->verticalSpeed = -1200;
    m.adsc->nextWaypoint = QelAdscReport::Waypoint{std::nullopt, std::nullopt, std::nullopt, 125};
    m.adsc->nextNextWaypoint = QelAdscReport::Waypoint{};
    m.cpdlc = QelCpdlcSummary{};
    m.cpdlc->isDownlink = false;
    m.cpdlc->referenceId = 3;
    m.cpdlc->timestamp = "14:03";
    m.cpdlc->elements = {{"A", {}}, {"", {}}, {"C", {"1"}}};
  });
  const auto sections = qelDetailSections(m, std::nullopt);
  EXPECT_EQ(row(sections, "ADS-C", "Report"), "Basic report");
  EXPECT_EQ(row(sections, "ADS-C", "Position"), "51.50000\u00b0, -30.25000\u00b0, 35,000 ft");
  // 1800.5 s is 30 min 0.5 s past an hour. The message was received at 22:13:20, so 22:30 would
  // lie ahead of it and the hour before is taken, giving 21:30:00.5.
  EXPECT_EQ(row(sections, "ADS-C", "Time"), "21:30:00.5 UTC (1,800.5 s past the hour)");
  EXPECT_EQ(row(sections, "ADS-C", "Accuracy"), "Under 0 nm");
  // 359.6 rounds to 360, which is written as 000 with the compass point N; the false validity flag
  // adds the bracketed word without hiding the value.
  EXPECT_EQ(row(sections, "ADS-C", "Track"), "000\u00b0 N (invalid)");
  EXPECT_EQ(row(sections, "ADS-C", "Wind"), "20 kt from 270\u00b0 W");
  EXPECT_EQ(row(sections, "ADS-C", "Vertical speed"), "-1,200 ft/min");
  // Only the time to go is set, so the row has just that: 125 s comes out as 2 min. The second
  // waypoint has no values and gets no row.
  EXPECT_EQ(row(sections, "ADS-C", "Next waypoint"), "in 2 min");
  EXPECT_FALSE(row(sections, "ADS-C", "Waypoint after"));
  EXPECT_EQ(row(sections, "CPDLC", "Direction"), "To aircraft");
  EXPECT_EQ(row(sections, "CPDLC", "Answers"), "Message 3");
  EXPECT_EQ(row(sections, "CPDLC", "Time"), "14:03 UTC");
  // Elements are numbered by their place in the list. The second has an empty text and gets no
  // row, yet C remains Element 3 rather than moving up.
  EXPECT_EQ(row(sections, "CPDLC", "Element 1"), "A");
  EXPECT_FALSE(row(sections, "CPDLC", "Element 2"));
  EXPECT_EQ(row(sections, "CPDLC", "Element 3"), "C: 1");

  m.adsc->positionAccuracy = -1;
  EXPECT_EQ(row(qelDetailSections(m, std::nullopt), "ADS-C", "Accuracy"), "Navigation lost");
  m.adsc->reportKind.reset();
  m.adsc->otherTags = {"ack"};
  // One missing coordinate is enough to drop the Position row, though longitude and altitude are
  // still set.
  m.adsc->latitude.reset();
  const auto later = qelDetailSections(m, std::nullopt);
  EXPECT_EQ(row(later, "ADS-C", "Report"), "ack");
  EXPECT_FALSE(row(later, "ADS-C", "Position"));
}

TEST_F(DatalinkTexts, DecoderFieldRows) {
  // Dereferences the parse result, so the JSON in each case has to be valid. The flag selects
  // which decoder's known fields are left out.
  const auto rows = [](const std::string& line, bool isVdl2 = false) {
    return decoderFieldRows(*QelJsonValue::parse(line), isVdl2 ? dumpvdl2KnownFields() : acarsdecKnownFields());
  };
  EXPECT_TRUE(rows(R"({"timestamp":1,"label":"H1","app":{"name":"acarsdec","ver":"3"}})").empty());
  EXPECT_EQ(rows(R"({"libacars":{"arinc622":{"msg_type":"adsc_msg"}}})"),
            (std::vector<QelDetailRow>{{"arinc622 \u2192 msg_type", "adsc_msg"}}));
  // Wrapping keys are left off the labels; a label met again is numbered.
  EXPECT_EQ(rows(R"({"libacars":{"a":1},"vdl2":{"a":2},"avlc":{"a":3},"vdl2x":{"acars":true}})"),
            (std::vector<QelDetailRow>{{"a", "1"}, {"a (2)", "2"}, {"a (3)", "3"}, {"vdl2x \u2192 acars", "true"}}));
  // Here reg is a known field and vanishes, but the unknown x beside it stays, with 1.50 keeping
  // its trailing zero. An acars key that holds a plain true is shown, since it wraps no further
  // fields.
  EXPECT_EQ(rows(R"({"vdl2":{"acars":true,"avlc":{"acars":{"reg":"X","x":1.50}}}})", true),
            (std::vector<QelDetailRow>{{"acars", "true"}, {"x", "1.50"}}));
  const auto shapes = rows(R"({"tags":[{"a":1},{"a":2}],"e":[],"o":{},"s":"","m":[1,"x",null]})");
  // Objects in an array are numbered from 1, an array of plain values joins into one row, and
  // empty values stay visible as a word in brackets.
  EXPECT_EQ(shapes, (std::vector<QelDetailRow>{{"tags[1] \u2192 a", "1"},
                                               {"tags[2] \u2192 a", "2"},
                                               {"e", "(none)"},
                                               {"o", "(empty)"},
                                               {"s", "(empty)"},
                                               {"m", "1, x, null"}}));
  struct Bytes {
    const char* json;
    const char* text;
  };
  // An array whose numbers all fit in a byte reads as hex, in groups of four; 256 does not fit and
  // stays a number. Text follows only when it is readable: 72, 73 is HI, and the line feed 10
  // shows as a return sign, but the control code 27 among the five bytes keeps the text away.
  for (const Bytes& b : {Bytes{"[72,73]", "4849 (2 octets) \u00b7 \"HI\""}, Bytes{"[1]", "01 (1 octet)"},
                         Bytes{"[256]", "256"}, Bytes{"[10,65]", "0A41 (2 octets) \u00b7 \"\u23ceA\""},
                         Bytes{"[10,27,44,61,78]", "0A1B2C3D 4E (5 octets)"}})
    EXPECT_EQ(decoderFieldValueText(*QelJsonValue::parse(b.json)), b.text) << b.json;
  // A path of one wrapping key keeps it.
  EXPECT_EQ(decoderFieldLabel({"vdl2"}), "vdl2");
  // The key acars wraps too, as in the path to x above, but the last key of a path is kept even
  // then.
  EXPECT_EQ(decoderFieldLabel({"libacars", "vdl2", "acars"}), "acars");
}

TEST_F(DatalinkTexts, SummarySection) {
  QelDatalinkSummary s;
  s.messageCount = 1234;
  // Compares the whole result, so it also proves that unset fields add no rows.
  EXPECT_EQ(qelDetailSections(s), (std::vector<QelDetailSection>{{"Datalink", {{"Messages", "1,234"}}}}));
  EXPECT_FALSE(qelLatestEventText(s));
  s.currentLink = "VDL2";
  EXPECT_EQ(qelLatestEventText(s), "VDL2");
  s.gateOut = "0815";
  s.wheelsOff = "0830";
  EXPECT_EQ(qelLatestEventText(s), "OFF 08:30");
  s.currentLinkEstablished = false;
  s.currentLinkTime = "12:00:05";
  s.links = std::vector<std::string>{};
  s.eta = "1340";
  s.flight = "ZZ123";
  const auto sections = qelDetailSections(s);
  EXPECT_EQ(row(sections, "Datalink", "Current link"), "VDL2, lost 12:00:05 UTC");
  EXPECT_FALSE(row(sections, "Datalink", "Links"));
  EXPECT_EQ(row(sections, "Datalink", "ETA"), "13:40 UTC");
  // An unknown two-letter airline gives no callsign; a three-letter prefix always stands.
  EXPECT_EQ(row(sections, "Datalink", "Flight"), "ZZ123");
  EXPECT_FALSE(row(sections, "Datalink", "Airline"));
  s.flight = "ZZZ123";
  EXPECT_EQ(row(qelDetailSections(s), "Datalink", "Flight"), "ZZZ123 (ZZZ123)");
}

}  // namespace datalink_texts_test
