// The key by which the passes cut buckets of names must order as the system orders names, or
// the lines sorted by name would come out of order whenever a directory spans more than one
// bucket.
#include "passes/name_key.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datafiles/directory_files.h"
#include "text/text.h"

namespace rostram {
namespace {

using namespace std::string_view_literals;

std::uint64_t KeyOf(std::string_view name) {
  FileEntry e{};
  e[entry_field::kFileName] = static_cast<std::uint8_t>(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    e[entry_field::kFileName + 1 + i] = static_cast<std::uint8_t>(name[i]);
  }
  return NameKey(EntryView(e));
}

// Names where the two orders could part: case, the letters' neighbours ('@', '[', '`', '{'),
// codes from 128 (which order before those below) and their small-letter images, lengths up to
// the name's room, and prefixes equal over the key's eight characters and beyond.
const std::vector<std::string_view>& Names() {
  static const std::vector<std::string_view> names = {
      ""sv,
      "A"sv,
      "a"sv,
      "B"sv,
      "Z"sv,
      "z"sv,
      "@"sv,
      "["sv,
      "`"sv,
      "{"sv,
      "_"sv,
      "~"sv,
      "\x7F"sv,
      "\x80"sv,
      "\x81"sv,
      "\xC1"sv,
      "\xE1"sv,
      "\xFA"sv,
      "\xFF"sv,
      " "sv,
      "0"sv,
      "9"sv,
      "."sv,
      "AB"sv,
      "ab"sv,
      "Ab"sv,
      "aB"sv,
      "A "sv,
      "A."sv,
      "A1"sv,
      "AZ"sv,
      "Az"sv,
      "A["sv,
      "A{"sv,
      "A\x7F"sv,
      "A\x80"sv,
      "A\x81"sv,
      "A\xE1"sv,
      "A\xFF"sv,
      "ABC"sv,
      "abc"sv,
      "ABC.TXT"sv,
      "abc.txt"sv,
      "ABCDEFG"sv,
      "ABCDEFGH"sv,
      "abcdefgh"sv,
      "ABCDEFGZ"sv,
      "ABCDEFG\xFF"sv,
      "ABCDEFGH.TXT"sv,
      "abcdefgh.zip"sv,
      "ABCDEFGHI"sv,
      "ABCDEFGZ.A"sv,
      "ZZZZZZZZ"sv,
      "zzzzzzzzzzzz"sv,
      "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv,
      "README.1ST"sv,
      "readme.1st"sv,
      "FILE_ID.DIZ"sv,
  };
  return names;
}

std::string Shown(std::string_view name) {
  std::string shown;
  for (char c : name) {
    const auto code = static_cast<unsigned char>(c);
    shown += code >= 32 && code < 127 ? std::string(1, c) : "\\x" + std::to_string(code);
  }
  return "\"" + shown + "\"";
}

// Buckets cut at keys hold the names in the system's order: a smaller key is always an earlier
// name, and an earlier name never has a larger key.
TEST(NameKey, NeverOrdersTwoNamesAgainstTheSystemsNameOrder) {
  for (std::string_view a : Names()) {
    for (std::string_view b : Names()) {
      const std::uint8_t order = CompareNames(a, b);
      const std::uint64_t ka = KeyOf(a), kb = KeyOf(b);
      if (ka < kb) {
        EXPECT_EQ(order, kOrdersBefore) << Shown(a) << " " << Shown(b);
      }
      if (ka > kb) {
        EXPECT_EQ(order, kOrdersAfter) << Shown(a) << " " << Shown(b);
      }
      if (order == kOrdersBefore) {
        EXPECT_LE(ka, kb) << Shown(a) << " " << Shown(b);
      }
    }
  }
}

// Over the key's eight characters the key tells apart every two names that the system does.
// Code 128 is left out: the key gives it the value of the bytes beyond a shorter name, so "A"
// and "A" followed by code 128 share a key, which leaves the buckets in order (above).
TEST(NameKey, OrdersNamesOfUpToEightCharactersExactlyAsTheSystem) {
  for (std::string_view a : Names()) {
    for (std::string_view b : Names()) {
      if (a.size() > 8 || b.size() > 8) continue;
      if (a.find('\x80') != a.npos || b.find('\x80') != b.npos) continue;
      const std::uint8_t order = CompareNames(a, b);
      const std::uint64_t ka = KeyOf(a), kb = KeyOf(b);
      const std::uint8_t byKey = ka < kb ? kOrdersBefore : ka > kb ? kOrdersAfter : kOrdersEqual;
      EXPECT_EQ(byKey, order) << Shown(a) << " " << Shown(b);
    }
  }
}

// Names that differ only beyond the eighth character share a key: the bucket is cut by the
// first eight, and the ranks order the rest.
TEST(NameKey, NamesEqualOverEightCharactersShareTheKey) {
  EXPECT_EQ(KeyOf("ABCDEFGH"), KeyOf("abcdefgh.zip"));
  EXPECT_EQ(KeyOf("ABCDEFGH.TXT"), KeyOf("ABCDEFGHI"));
}

}  // namespace
}  // namespace rostram
