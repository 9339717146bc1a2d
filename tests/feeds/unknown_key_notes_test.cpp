// The notes of unknown feed keys: a feed that invents keys on every line fills them only up to
// their capacity, and each diagnostic cites a short piece of its key and line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feeds/adsb/decoders/unknown_key_notes.h"

namespace unknown_key_notes_test {

using Notes = QelUnknownKeyNotes;

TEST(UnknownKeyNotes, AHostileLineFillsTheNotesOnlyToTheirCapacity) {
  Notes notes;
  // A 150 KB line of 10,000 new keys of 1,000 bytes each.
  std::vector<std::string> keys;
  for (int i = 0; i < 10000; ++i) keys.push_back(std::to_string(i) + std::string(1000, 'k'));
  const std::string line(150000, 'x');

  const auto diagnostics = notes.note(keys, line, "readsb JSON");
  // The longest diagnostic: the fixed words, the cut key and context, each with "…".
  const size_t longest = std::string("readsb JSON: unknown key  in ").size() + Notes::kKeyBytes +
                         Notes::kContextBytes + 2 * 3;
  EXPECT_EQ(diagnostics.size(), Notes::kCapacity);
  EXPECT_EQ(notes.size(), Notes::kCapacity);
  for (const auto& text : diagnostics) EXPECT_LE(text.size(), longest);
  EXPECT_EQ(diagnostics[0], "readsb JSON: unknown key 0" + std::string(63, 'k') +
                                "\xE2\x80\xA6 in " + std::string(80, 'x') + "\xE2\x80\xA6");

  // Full: nothing more is noted, for any format.
  EXPECT_TRUE(notes.note({"fresh"}, "line", "readsb JSON").empty());
  EXPECT_TRUE(notes.note({"fresh"}, "line", "dump978 JSON").empty());
  EXPECT_EQ(notes.size(), Notes::kCapacity);
}

TEST(UnknownKeyNotes, KeysAreNotedOncePerFormatByTheirFirstBytes) {
  Notes notes(4);
  EXPECT_EQ(notes.note({"a", "b"}, "line 1", "one"),
            (std::vector<std::string>{"one: unknown key a in line 1",
                                      "one: unknown key b in line 1"}));
  EXPECT_TRUE(notes.note({"a"}, "line 2", "one").empty());
  EXPECT_EQ(notes.note({"a"}, "x", "two").size(), 1u);

  // Keys that differ only beyond the kept bytes are one key.
  const std::string head(Notes::kKeyBytes, 'h');
  EXPECT_EQ(notes.note({head + "1", head + "2"}, "x", "one").size(), 1u);
  EXPECT_EQ(notes.size(), 4u);
  EXPECT_TRUE(notes.note({"c"}, "x", "one").empty());
}

TEST(UnknownKeyNotes, ACutNeverSplitsAUtf8Sequence) {
  Notes notes;
  // Two-byte letters: 64 bytes hold 32 of them; three-byte ones: 80 bytes hold 26.
  const auto texts = notes.note({[] {
                                  std::string key;
                                  for (int i = 0; i < 40; ++i) key += "\xC3\xA9";  // é
                                  return key;
                                }()},
                                [] {
                                  std::string line;
                                  for (int i = 0; i < 40; ++i) line += "\xE2\x82\xAC";  // €
                                  return line;
                                }(),
                                "f");
  ASSERT_EQ(texts.size(), 1u);
  std::string key, line;
  for (int i = 0; i < 32; ++i) key += "\xC3\xA9";
  for (int i = 0; i < 26; ++i) line += "\xE2\x82\xAC";
  EXPECT_EQ(texts[0], "f: unknown key " + key + "\xE2\x80\xA6 in " + line + "\xE2\x80\xA6");
}

}  // namespace unknown_key_notes_test
