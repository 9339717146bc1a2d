/*
 * Pins the text shown for numeric Remote ID codes: drone and ID types, flight status, accuracies,
 * authentication, operator data and EU classification. Most functions under test map one int64_t
 * to a string without further input, so their expectations are tables that expectTable walks. The
 * rows concentrate on the edges of each named range, where a code turns into "Reserved (n)" or
 * "Private (n)" text. Timestamp accuracy differs, because its decimal separator follows Qt's
 * process-wide default locale. That test therefore sets the locale itself and puts the C locale
 * back at the end.
 */
#include "texts/remote_id_vocabulary.h"

#include <gtest/gtest.h>

#include <QtCore/QLocale>
#include <limits>

#include "common/qt/default_display_locale.h"

namespace remote_id_vocabulary_test {

struct Entry {
  int64_t code;
  const char* text;
};

// Takes a plain function pointer, so it fits functions with exactly this signature. EXPECT_EQ does
// not stop the loop: one wrong row still lets the rest run, and the streamed code tells which row
// failed, since the text alone may not.
void expectTable(std::string (*name)(int64_t), std::initializer_list<Entry> entries) {
  for (const auto& [code, text] : entries) EXPECT_EQ(name(code), text) << "code " << code;
}

// The two ends of int64_t show that a wild code is printed in full decimal form, neither narrowed
// to a smaller integer nor negated on the way.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Codes 0 to 15 have names and everything tried outside that range is echoed. 16 shows that the
// upper bits are not masked off, which would give 0, "Not declared". -1 shows that a negative code
// does not index from the wrong end.
TEST(RemoteIdVocabulary, UaTypes) {
  expectTable(droneUaTypeName, {{0, "Not declared"},
                                {1, "Aeroplane"},
                                {2, "Multirotor or helicopter"},
                                {3, "Gyroplane"},
                                {4, "Hybrid lift (VTOL)"},
                                {5, "Ornithopter"},
                                {6, "Glider"},
                                {7, "Kite"},
                                {8, "Free balloon"},
                                {9, "Captive balloon"},
                                {10, "Airship"},
                                {11, "Parachute"},
                                {12, "Rocket"},
                                {13, "Tethered powered aircraft"},
                                {14, "Ground obstacle"},
                                {15, "Other"},
                                {16, "Reserved (16)"},
                                {-1, "Reserved (-1)"},
                                {kMin, "Reserved (-9223372036854775808)"}});
}

// Each table runs through its named codes in sequence and ends with a code just past the last
// name, so adding or dropping a name shifts an expected row.
TEST(RemoteIdVocabulary, IdTypesStatusesAndAccuracies) {
  expectTable(droneIdTypeName, {{0, "None"},
                                {1, "Serial number"},
                                {2, "CAA registration"},
                                {3, "UTM-assigned ID"},
                                {4, "Session ID"},
                                {5, "Reserved (5)"}});
  expectTable(droneStatusName, {{0, "Not declared"},
                                {1, "On ground"},
                                {2, "Airborne"},
                                {3, "Emergency"},
                                {4, "Remote ID failure"},
                                {5, "Reserved (5)"}});
  // A higher code means a tighter bound, and the unit changes from nautical miles to metres at
  // code 9. Code 0 reads as reserved here, unlike the type and status tables, where 0 has a name
  // of its own.
  expectTable(droneHorizontalAccuracyName, {{0, "Reserved (0)"},
                                            {1, "within 10 NM"},
                                            {2, "within 4 NM"},
                                            {3, "within 2 NM"},
                                            {4, "within 1 NM"},
                                            {5, "within 0.5 NM"},
                                            {6, "within 0.3 NM"},
                                            {7, "within 0.1 NM"},
                                            {8, "within 0.05 NM"},
                                            {9, "within 30 m"},
                                            {10, "within 10 m"},
                                            {11, "within 3 m"},
                                            {12, "within 1 m"},
                                            {13, "Reserved (13)"},
                                            {kMax, "Reserved (9223372036854775807)"}});
  expectTable(droneVerticalAccuracyName, {{0, "Reserved (0)"},
                                          {1, "within 150 m"},
                                          {2, "within 45 m"},
                                          {3, "within 25 m"},
                                          {4, "within 10 m"},
                                          {5, "within 3 m"},
                                          {6, "within 1 m"},
                                          {7, "Reserved (7)"}});
  expectTable(droneSpeedAccuracyName, {{0, "Reserved (0)"},
                                       {1, "within 10 m/s"},
                                       {2, "within 3 m/s"},
                                       {3, "within 1 m/s"},
                                       {4, "within 0.3 m/s"},
                                       {5, "Reserved (5)"}});
}

// Three outcomes meet in the authentication table: names for 0 to 5, decimal "Reserved" text from
// 6 to 9, and hexadecimal "Private" text from 10 to 15, so 10 reads 0xA. 16 returns to reserved,
// and -10 keeps its sign instead of being taken for 10.
TEST(RemoteIdVocabulary, AuthenticationSelfIdAndOperator) {
  expectTable(droneAuthTypeName, {{0, "None"},
                                  {1, "UAS ID signature"},
                                  {2, "Operator ID signature"},
                                  {3, "Message set signature"},
                                  {4, "Network Remote ID"},
                                  {5, "Specific authentication"},
                                  {6, "Reserved (6)"},
                                  {9, "Reserved (9)"},
                                  {10, "Private (0xA)"},
                                  {15, "Private (0xF)"},
                                  {16, "Reserved (16)"},
                                  {-10, "Reserved (-10)"}});
  // The private range is 201 to 255 with both ends included, so 200 and 256 are tested as its
  // nearest neighbours. Its codes print in decimal, unlike the hexadecimal private authentication
  // types.
  expectTable(droneSelfIdTypeName, {{0, "Text"},
                                    {1, "Emergency"},
                                    {2, "Extended status"},
                                    {3, "Reserved (3)"},
                                    {200, "Reserved (200)"},
                                    {201, "Private (201)"},
                                    {255, "Private (255)"},
                                    {256, "Reserved (256)"}});
  expectTable(droneOperatorLocationTypeName, {{0, "Take-off point"},
                                              {1, "Operator (live GNSS)"},
                                              {2, "Fixed location"},
                                              {3, "Reserved (3)"}});
  // The private block has the same limits as for the self-ID type: 201 and 255 are inside, 200 and
  // 256 outside.
  expectTable(droneOperatorIdTypeName, {{1, "Reserved (1)"},
                                        {200, "Reserved (200)"},
                                        {201, "Private (201)"},
                                        {255, "Private (255)"},
                                        {256, "Reserved (256)"}});
}

TEST(RemoteIdVocabulary, Classification) {
  expectTable(droneClassificationTypeName, {{0, "Not declared"}, {1, "EU"}, {2, "Reserved (2)"}});
  expectTable(
      droneEuCategoryName,
      {{0, "Not declared"}, {1, "Open"}, {2, "Specific"}, {3, "Certified"}, {4, "Reserved (4)"}});
  // The class number is one less than the code: 1 gives C0, 4 gives C3 and 7 gives C6. Code 8 is
  // reserved and must not continue the pattern as C7.
  expectTable(droneEuClassName, {{0, "Not declared"},
                                 {1, "C0"},
                                 {4, "C3"},
                                 {7, "C6"},
                                 {8, "Reserved (8)"},
                                 {-1, "Reserved (-1)"}});
}

// The code counts tenths of a second, so 3 reads 0.3 s and 15 reads 1.5 s. Zero is formatted like
// other values, with its decimal kept, and does not become reserved text.
TEST(RemoteIdVocabulary, TimestampAccuracyFollowsTheLocale) {
  // Called once, before the first locale is set. The German expectation further down relies on a
  // later setDefault taking effect without a second call.
  qelInstallDefaultDisplayLocale();
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(droneTimestampAccuracyText(3), "within 0.3 s");
  EXPECT_EQ(droneTimestampAccuracyText(15), "within 1.5 s");
  EXPECT_EQ(droneTimestampAccuracyText(0), "within 0.0 s");
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(droneTimestampAccuracyText(15), "within 1,5 s");
  // The default locale is shared by the whole process, so leaving German in place would change
  // number texts in tests that run later. A failed EXPECT_EQ does not return, so this line is
  // still reached after a mismatch.
  QLocale::setDefault(QLocale::c());
}

}  // namespace remote_id_vocabulary_test
