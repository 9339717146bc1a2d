/*
 * Runs tables of sender data through the functions that choose a map glyph, then checks the
 * geometry of the outlines they choose from. Rows name an outline by its address, so the
 * comparisons rest on each accessor returning the same object on every call. Small converters turn
 * the tables' C strings into optionals, with null standing for a value the sender did not give.
 * The later tests inspect the paths themselves: bounds, fill rule, chosen points inside or outside
 * the filled area, and the order of elements in a mirrored outline.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "map/glyphs.h"

namespace glyph_test {

using G = QelGlyphs;
using Aircraft = QelGlyphs::Aircraft;
using Station = QelGlyphs::Station;

// Null means no address type at all, which differs from an empty text: that would still be a
// present value.
std::optional<QelAircraft::AddressType> addressType(const char* text) {
  if (!text) return std::nullopt;
  return QelAircraft::AddressType{text};
}

// Follows the same null rule as addressType, so a row can leave out either one on its own.
std::optional<QelAircraftUat::AddressQualifier> qualifier(const char* text) {
  if (!text) return std::nullopt;
  return QelAircraftUat::AddressQualifier{text};
}

// The view refers to the caller's characters instead of copying them, so the argument has to
// outlive it; string literals in the tables do. The optional is spelled out in one branch because
// a bare view and nullopt have no common type for the conditional.
std::optional<std::string_view> text(const char* t) {
  return t ? std::optional<std::string_view>(t) : std::nullopt;
}

// A category that is present settles the glyph, even an empty or unknown one, which gives the
// airliner. Letter case does not matter ("a5" acts as a category), but the whole text has to
// match: " A1" and "A11" are unknown. Without a category the address type comes before the
// qualifier: "adsb_icao_nt" with "fixed_beacon" gives the ground vehicle, while "adsb_icao" with
// the same qualifier gives the beacon. Address texts do match by case, so "ADSB_ICAO_NT" falls
// through to the airliner.
TEST(GlyphsTest, AircraftByCategoryThenByAddress) {
  const struct {
    // Null and "" are different inputs here: null lets the address decide, "" does not.
    const char* category;
    const char* addressType;
    const char* qualifier;
    Aircraft expected;
  } cases[] = {
      {"A1", nullptr, nullptr, {&G::lightAircraft(), 0.78, true}},
      {"B4", nullptr, nullptr, {&G::lightAircraft(), 0.78, true}},
      {"A4", nullptr, nullptr, {&G::heavyJet(), 0.86, true}},
      {"a5", nullptr, nullptr, {&G::heavyJet(), 0.86, true}},
      {"A6", nullptr, nullptr, {&G::fastJet(), 0.78, true}},
      {"A7", nullptr, nullptr, {&G::helicopter(), 0.78, true}},
      {"B1", nullptr, nullptr, {&G::glider(), 0.78, true}},
      {"B2", nullptr, nullptr, {&G::balloon(), 0.78, false}},
      {"B3", nullptr, nullptr, {&G::parachute(), 0.78, false}},
      {"b6", nullptr, nullptr, {&G::quadcopter(), 0.78, false}},
      {"C1", nullptr, nullptr, {&G::groundVehicle(), 0.9, true}},
      {"C2", nullptr, nullptr, {&G::groundVehicle(), 0.9, true}},
      {"C3", nullptr, nullptr, {&G::obstacle(), 0.78, false}},
      {"C5", nullptr, nullptr, {&G::obstacle(), 0.78, false}},
      {"A3", nullptr, nullptr, {&G::airliner(), 0.78, true}},
      {"B7", nullptr, nullptr, {&G::airliner(), 0.78, true}},
      {"C6", nullptr, nullptr, {&G::airliner(), 0.78, true}},
      {"", nullptr, nullptr, {&G::airliner(), 0.78, true}},
      {" A1", nullptr, nullptr, {&G::airliner(), 0.78, true}},
      {"A11", nullptr, nullptr, {&G::airliner(), 0.78, true}},
      // A present category never consults the address.
      {"A3", "adsb_icao_nt", "fixed_beacon", {&G::airliner(), 0.78, true}},
      {nullptr, "adsb_icao_nt", "fixed_beacon", {&G::groundVehicle(), 0.9, true}},
      {nullptr, "adsb_icao", "vehicle", {&G::groundVehicle(), 0.9, true}},
      {nullptr, "adsb_icao", "fixed_beacon", {&G::beacon(), 1.0, false}},
      {nullptr, "ADSB_ICAO_NT", "Fixed_Beacon", {&G::airliner(), 0.78, true}},
      {nullptr, nullptr, nullptr, {&G::airliner(), 0.78, true}},
  };
  for (const auto& c : cases) {
    // All rows fail at the same line, so the trace names the row. The first operand is made a
    // std::string because two C strings cannot be joined with +.
    SCOPED_TRACE(std::string(c.category ? c.category : "(none)") + " " +
                 (c.addressType ? c.addressType : "-") + " " + (c.qualifier ? c.qualifier : "-"));
    EXPECT_EQ(Aircraft::forCategory(text(c.category), addressType(c.addressType),
                                    qualifier(c.qualifier)),
              c.expected);
  }
}

// The order of precedence is receiver, weather, type, category. With both flags set, type 1 gives
// the beacon; with weather alone it gives the dot; with neither it gives the glider, although its
// category "A7" would mean a helicopter. Types 0, 14 and 16 and a missing type leave the choice to
// the category, and the dot remains when that is missing too.
TEST(GlyphsTest, GliderNetworkSendersByFlagsThenType) {
  const struct {
    // Optional so that a missing type can be tested apart from type 0; both defer to the category.
    std::optional<int64_t> type;
    const char* category;
    bool receiver;
    bool weather;
    Aircraft expected;
  } cases[] = {
      {1, nullptr, true, true, {&G::beacon(), 1.0, false}},
      {1, nullptr, false, true, {&G::dot(), 0.9, false}},
      {1, "A7", false, false, {&G::glider(), 0.78, true}},
      {2, nullptr, false, false, {&G::lightAircraft(), 0.78, true}},
      {3, nullptr, false, false, {&G::helicopter(), 0.78, true}},
      {4, nullptr, false, false, {&G::parachute(), 0.78, false}},
      {5, nullptr, false, false, {&G::lightAircraft(), 0.78, true}},
      {6, nullptr, false, false, {&G::hangGlider(), 0.85, true}},
      {7, nullptr, false, false, {&G::paraglider(), 0.85, false}},
      {8, nullptr, false, false, {&G::lightAircraft(), 0.78, true}},
      {9, nullptr, false, false, {&G::airliner(), 0.7, true}},
      {10, nullptr, false, false, {&G::lightAircraft(), 0.78, true}},
      {11, nullptr, false, false, {&G::balloon(), 0.78, false}},
      {12, nullptr, false, false, {&G::airship(), 0.85, true}},
      {13, nullptr, false, false, {&G::drone(), 0.85, true}},
      {15, nullptr, false, false, {&G::obstacle(), 0.78, false}},
      {14, "A7", false, false, {&G::helicopter(), 0.78, true}},
      {16, "A7", false, false, {&G::helicopter(), 0.78, true}},
      {0, "A7", false, false, {&G::helicopter(), 0.78, true}},
      {std::nullopt, "A7", false, false, {&G::helicopter(), 0.78, true}},
      {14, nullptr, false, false, {&G::dot(), 0.9, false}},
      {std::nullopt, nullptr, false, false, {&G::dot(), 0.9, false}},
  };
  for (const auto& c : cases) {
    // The type is dereferenced only when there is one; reading an empty optional would be
    // undefined.
    SCOPED_TRACE(c.type ? std::to_string(*c.type) : "(none)");
    EXPECT_EQ(Aircraft::glyph(c.type, text(c.category), c.receiver, c.weather), c.expected);
  }
}

// Without a symbol, the chevron needs both mobile and direction. With a vehicle symbol, direction
// alone is enough, and mobile without direction gives the dot. A person stays a dot even with both
// set. For aircraft the code picks the outline: "X" gives the helicopter, "g" the glider, and "^"
// the airliner from either table.
TEST(GlyphsTest, StationsBySymbolCategoryAndCode) {
  // Returns an optional so that symbol rows and nullopt rows initialise the same field.
  const auto symbol = [](const char* table, const char* code) {
    QelAprsSymbol s;
    s.table = table;
    s.code = code;
    return std::optional<QelAprsSymbol>(s);
  };
  using C = QelAprsSymbol::Category;
  const struct {
    std::optional<QelAprsSymbol> symbol;
    // The category expected from the symbol itself. It is not passed to forSymbol, and rows
    // without a symbol leave it empty.
    std::optional<C> category;
    bool mobile;
    bool direction;
    Station expected;
  } cases[] = {
      {std::nullopt, std::nullopt, true, true, {&G::chevron(), 1.0, true, false}},
      {std::nullopt, std::nullopt, true, false, {&G::dot(), 1.0, false, false}},
      {std::nullopt, std::nullopt, false, true, {&G::dot(), 1.0, false, false}},
      {symbol("/", ">"), C::vehicle, false, true, {&G::chevron(), 1.0, true, false}},
      {symbol("/", ">"), C::vehicle, true, false, {&G::dot(), 1.0, false, false}},
      {symbol("/", "'"), C::aircraft, false, false, {&G::lightAircraft(), 0.75, true, false}},
      {symbol("/", "X"), C::aircraft, false, false, {&G::helicopter(), 0.6, true, false}},
      {symbol("/", "g"), C::aircraft, false, false, {&G::glider(), 0.6, true, false}},
      {symbol("/", "^"), C::aircraft, false, false, {&G::airliner(), 0.6, true, false}},
      {symbol("\\", "^"), C::aircraft, false, false, {&G::airliner(), 0.6, true, false}},
      {symbol("/", "O"), C::balloon, false, true, {&G::balloon(), 0.75, false, false}},
      {symbol("/", "s"), C::boat, false, true, {&G::boat(), 0.85, true, false}},
      {symbol("/", "s"), C::boat, true, false, {&G::dot(), 1.0, false, false}},
      {symbol("/", "#"), C::digipeater, false, false, {&G::star(), 1.0, false, false}},
      {symbol("/", "&"), C::gateway, false, false, {&G::ring(), 1.0, false, true}},
      {symbol("/", "-"), C::home, false, false, {&G::house(), 0.95, false, false}},
      {symbol("/", "["), C::person, true, true, {&G::dot(), 1.0, false, false}},
      {symbol("/", "_"), C::weather, false, false, {&G::dot(), 1.0, false, false}},
      {symbol("\\", "!"), C::emergency, false, false, {&G::dot(), 1.0, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbol ? c.symbol->table + c.symbol->code : "(none)");
    if (c.symbol) {
      // Stops the whole test at the first wrong category, so the rows after it do not run.
      ASSERT_EQ(c.symbol->category(), c.category);
    }
    EXPECT_EQ(Station::forSymbol(c.symbol, c.mobile, c.direction), c.expected);
  }
}

TEST(GlyphsTest, OutlinesStayWithinTheirBoxAndAreMadeOnce) {
  // The list is kept by hand: a new outline is checked here only once it is added.
  const QPainterPath* outlines[] = {
      &G::airliner(),   &G::lightAircraft(), &G::heavyJet(),      &G::fastJet(),
      &G::glider(),     &G::hangGlider(),    &G::helicopter(),    &G::balloon(),
      &G::parachute(),  &G::paraglider(),    &G::airship(),       &G::quadcopter(),
      &G::drone(),      &G::groundVehicle(), &G::obstacle(),      &G::boat(),
      &G::diamond(),    &G::house(),         &G::transit(),       &G::transitStill(),
      &G::chevron(),    &G::beacon(),        &G::dot(),           &G::ring(),
      &G::star()};
  // A square centred on the origin. Touching its edge still counts as inside, which the glider
  // needs, being a full 30 units wide.
  const QRectF box(-15, -15, 30, 30);
  for (const QPainterPath* outline : outlines) {
    EXPECT_FALSE(outline->isEmpty());
    EXPECT_TRUE(box.contains(outline->boundingRect()));
    // With winding fill, parts that overlap in the same direction merge into one area. A
    // QPainterPath starts out with odd-even fill, which would cut holes where two parts overlap.
    EXPECT_EQ(outline->fillRule(), Qt::WindingFill);
  }
  // Compares addresses, not shapes: an accessor that built a new path per call would break the
  // tables above.
  EXPECT_EQ(&G::airliner(), &G::airliner());
  EXPECT_EQ(&G::stationMarker(), &G::diamond());
}

TEST(GlyphsTest, ShapesHaveTheirDefiningPoints) {
  // The mirrored outlines are symmetric, nose at the top.
  const QRectF airliner = G::airliner().boundingRect();
  EXPECT_DOUBLE_EQ(airliner.left(), -11);
  EXPECT_DOUBLE_EQ(airliner.right(), 11);
  EXPECT_DOUBLE_EQ(airliner.top(), -12);
  // Wingtip to wingtip, this is the full width of the box the other test allows.
  EXPECT_DOUBLE_EQ(G::glider().boundingRect().width(), 30);

  // Stroked parts are filled areas: the helicopter's rotor is a ring, hollow between body and rim.
  EXPECT_TRUE(G::helicopter().contains(QPointF(0, -3)));      // body
  // These probes share the height y = -3 and move outwards from the body, so together they bracket
  // the rim: 7 is still hollow, 10.5 is filled, 11.3 is past it.
  EXPECT_TRUE(G::helicopter().contains(QPointF(10.5, -3)));   // rim
  EXPECT_FALSE(G::helicopter().contains(QPointF(7, -3)));     // inside the ring
  EXPECT_FALSE(G::helicopter().contains(QPointF(11.3, -3)));  // beyond the rim

  // The star points up from the origin.
  EXPECT_NEAR(G::star().elementAt(0).x, 0, 1e-12);
  // Qt's y axis points down, so a negative y lies above the origin.
  EXPECT_NEAR(G::star().elementAt(0).y, -7.5, 1e-12);
  EXPECT_EQ(G::star().elementCount(), 13);
}

// The arguments are the top, the bottom and the points of the right-hand side. With no points, the
// path runs from the top to the bottom and back, which makes three elements.
TEST(GlyphsTest, MirroredOutlineWithoutPointsIsAClosedLine) {
  const QPainterPath line = G::mirroredOutline(QPointF(0, -5), QPointF(0, 5), {});
  // An assertion that ends the test, because elementAt needs an index within the path.
  ASSERT_EQ(line.elementCount(), 3);
  EXPECT_TRUE(line.elementAt(0).isMoveTo());
  EXPECT_EQ(QPointF(line.elementAt(1)), QPointF(0, 5));
  EXPECT_EQ(QPointF(line.elementAt(2)), QPointF(0, -5));

  // One right-hand point gives five elements: top, (2, 0), bottom, its mirror image (-2, 0) at
  // index 3, and the top again.
  const QPointF right[] = {QPointF(2, 0)};
  const QPainterPath diamond = G::mirroredOutline(QPointF(0, -5), QPointF(0, 5), right);
  ASSERT_EQ(diamond.elementCount(), 5);
  EXPECT_EQ(QPointF(diamond.elementAt(3)), QPointF(-2, 0));
}

}  // namespace glyph_test
