// --json: every area and file with its fields, as the list holds them, in UTF-8 that any strict
// reader takes, whatever bytes the BBS stored; and valid against doc/rostram-export.schema.json.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "export/json_zip_fixture.h"

namespace rostram::test {
namespace {

using rapidjson::Value;

std::int64_t Units(std::int64_t bytes) {
  return (bytes + 127) / 128;
}

// YYYY-MM-DD of a month/day/year text (TodayText).
std::string IsoOf(const std::string& shown) {
  int m = 0, d = 0, y = 0;
  std::sscanf(shown.c_str(), "%d/%d/%d", &m, &d, &y);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
  return text;
}

const Value& Entry(const Value& area, std::size_t i) {
  return area["entries"][static_cast<rapidjson::SizeType>(i)];
}

class JsonOutputTest : public JsonZipRun {
 protected:
  // The date before and after the run, as the document must show one of them.
  void ExportJson(const std::string& bbs) {
    MakeBbs(bbs);
    before_ = IsoOf(TodayText());
    ExportOk({"--json", Out("cat.json")});
    after_ = IsoOf(TodayText());
    ParseJson(Out("cat.json"), doc_);
  }
  rapidjson::Document doc_;
  std::string before_, after_;
};

TEST_F(JsonOutputTest, HoldsEveryListedAreaAndFileWithItsFields) {
  ExportJson(kSmallBbs);
  EXPECT_EQ(doc_["format"].GetInt(), 1);
  EXPECT_STREQ(doc_["bbs"].GetString(), "Test BBS");
  const std::string made = doc_["made"].GetString();
  EXPECT_TRUE(made == before_ || made == after_) << made;
  EXPECT_STREQ(doc_["date_style"].GetString(), "dash");

  const Value& areas = doc_["areas"];
  ASSERT_EQ(areas.Size(), 2u) << "UPLOADS is bypassed";
  // In the list's order: by name.
  const Value& games = areas[0];
  const Value& utils = areas[1];
  EXPECT_STREQ(utils["name"].GetString(), "UTILS");
  EXPECT_STREQ(utils["description"].GetString(), "DOS utilities");
  EXPECT_STREQ(games["name"].GetString(), "GAMES");

  ASSERT_EQ(utils["entries"].Size(), 2u);
  const Value& arj = Entry(utils, 0);
  const Value& pkz = Entry(utils, 1);
  EXPECT_STREQ(arj["name"].GetString(), "ARJ241A.EXE");
  EXPECT_EQ(arj["units"].GetInt64(), Units(248137));
  EXPECT_EQ(arj["size"].GetInt64(), Units(248137) * 128);
  EXPECT_TRUE(arj["date"].IsNull()) << "a 40th of a 13th month is no date";
  EXPECT_STREQ(arj["date_text"].GetString(), "13-40-95");
  EXPECT_EQ(arj["downloads"].GetInt(), 7);
  EXPECT_STREQ(arj["description"].GetString(), "ARJ \u00E4\u00BD");
  EXPECT_STREQ(pkz["name"].GetString(), "PKZ204G.EXE");
  EXPECT_STREQ(pkz["date"].GetString(), "1993-02-01");
  EXPECT_STREQ(pkz["date_text"].GetString(), " 2-01-93");
  EXPECT_EQ(pkz["downloads"].GetInt(), 311);
  EXPECT_STREQ(pkz["description"].GetString(), "PKZIP 2.04g");

  EXPECT_EQ(utils["count"].GetInt(), 2);
  EXPECT_EQ(utils["files"].GetInt(), 2);
  EXPECT_EQ(utils["bytes"].GetInt64(), (Units(202574) + Units(248137)) * 128);
  EXPECT_STREQ(utils["newest"].GetString(), "1993-02-01") << "the date that is none is not newest";

  ASSERT_EQ(games["entries"].Size(), 3u);
  std::vector<std::string> names;
  for (const Value& e : games["entries"].GetArray()) names.push_back(e["name"].GetString());
  EXPECT_EQ(names, (std::vector<std::string>{"DOOM19S.ZIP", "KEEN1.ZIP", "WOLF3D.ZIP"}));
  EXPECT_STREQ(games["newest"].GetString(), "1995-02-01");

  const std::int64_t bytes =
      (Units(202574) + Units(248137) + Units(2393190) + Units(240640) + Units(695348)) * 128;
  EXPECT_EQ(doc_["total_count"].GetInt(), 5);
  EXPECT_EQ(doc_["total_files"].GetInt(), 5);
  EXPECT_EQ(doc_["total_bytes"].GetInt64(), bytes);
}

// A date's text is the list's own: the slash form where the configuration asks for it.
TEST_F(JsonOutputTest, ShowsTheDateTextInTheConfigurationsForm) {
  std::string bbs = kSmallBbs;
  bbs.replace(bbs.find("date-style dash"), 15, "date-style slash");
  ExportJson(bbs);
  EXPECT_STREQ(doc_["date_style"].GetString(), "slash");
  EXPECT_STREQ(Entry(doc_["areas"][0], 0)["date_text"].GetString(), " 1/02/95");
  ASSERT_EQ(Rostram().ExitCode, 0);
  EXPECT_NE(ReadWholeFile(List()).find("DOOM19S.ZIP"), std::string::npos);
  EXPECT_NE(ReadWholeFile(List()).find(" 1/02/95"), std::string::npos);
}

TEST_F(JsonOutputTest, AnAreaWithoutFilesHasNoNewestDate) {
  ExportJson(kBbsTop + "dir EMPTY C:\\FILES\\EMPTY\\\n  description nothing yet\n");
  const Value& area = doc_["areas"][0];
  EXPECT_EQ(area["files"].GetInt(), 0);
  EXPECT_TRUE(area["newest"].IsNull());
  EXPECT_EQ(area["entries"].Size(), 0u);
  EXPECT_EQ(doc_["total_bytes"].GetInt(), 0);
}

// A catalogue far larger than the memory the run takes: the document goes out as it is made.
TEST_F(JsonOutputTest, IsWrittenAsAStreamNeverHeldWhole) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's own memory hides the program's";
#endif
  MkBbs({"--synthetic", driveC_, "--dirs", "3", "--files", "300000"});
  const std::string json = Host("C:\\") + "/cat.json";
  ChildResult r = Export({"--json", json}, "C:\\", {{"ZIVAV", "C:\\SLBBS"}});
  ASSERT_EQ(r.ExitCode, 0) << r.Output << r.Error;
  struct stat st;
  ASSERT_EQ(stat(json.c_str(), &st), 0);
  ASSERT_GT(st.st_size, 40 * 1024 * 1024);
  // A document held whole would take at least its own size; the pieces made ahead of the writer
  // are bounded, however the helpers' threads are scheduled on a busy machine.
  EXPECT_LT(r.MaxRssKb * 1024, st.st_size) << "peak resident memory against the document";
}

// Control bytes, colour sequences and every byte from 128 up, as damaged or playful data may
// hold them: the file stays strict UTF-8 JSON with no control byte, and each character of code
// page 437 is kept.
struct HostileText {
  std::string Stored, Shown;
};

const std::vector<HostileText> kHostileTexts = {
    {"\x1b[1;31mRed\x1b[0m alert", "Red alert"},
    {"Box \xC9\xCD\xBB \xAB of it", "Box \u2554\u2550\u2557 \u00BD of it"},
    {"say \"hi\" at C:\\DOS\\ </script><script>alert(1)</script>",
     "say \"hi\" at C:\\DOS\\ </script><script>alert(1)</script>"},
    {"bell\x07 one\x01 del\x7f esc\x1bX end", "bell one del escX end"},
    {"\x80\x81\xE1\xFE\xFF.", "\u00C7\u00FC\u00DF\u25A0\u00A0."},
};

std::string HostileBbs() {
  std::string bbs =
      "bbs Test \"BBS\" \\ \xB1\n"
      "home C:\\SLBBS\\\n"
      "datapath C:\\SLBBS\\DATA\\\n"
      "workdir C:\\SLBBS\\\n"
      "dir EVIL C:\\FILES\\EVIL\\\n"
      "  description <b>\x1b[5mall\x1b[m</b> \xDB\n";
  for (std::size_t i = 0; i < kHostileTexts.size(); ++i) {
    bbs +=
        "  file F" + std::to_string(i) + ".ZIP 1000 1995-01-01 1 " + kHostileTexts[i].Stored + "\n";
  }
  bbs += "  file \x8E\x99\x1b.ZIP 1000 1995-01-01 1 named in code page 437\n";
  // Every byte from 128 up in one description.
  std::string high;
  for (int b = 128; b < 256; ++b) high += static_cast<char>(b);
  bbs += "  file HIGH.ZIP 1000 1995-01-01 1 " + high + "\n";
  return bbs;
}

TEST_F(JsonOutputTest, HostileTextsStayDataInStrictUtf8) {
  ExportJson(HostileBbs());
  const std::string raw = ReadWholeFile(Out("cat.json"));
  EXPECT_EQ(std::count_if(raw.begin(), raw.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }),
            0);
  EXPECT_STREQ(doc_["bbs"].GetString(), "Test \"BBS\" \\ \u2592");
  const Value& area = doc_["areas"][0];
  EXPECT_STREQ(area["description"].GetString(), "<b>all</b> \u2588");
  std::vector<std::string> shown;
  for (const Value& e : area["entries"].GetArray()) shown.push_back(e["description"].GetString());
  for (std::size_t i = 0; i < kHostileTexts.size(); ++i) {
    std::string name = "F";
    name += std::to_string(i);
    name += ".ZIP";
    const auto it = std::find_if(area["entries"].Begin(), area["entries"].End(),
                                 [&](const Value& e) { return name == e["name"].GetString(); });
    ASSERT_NE(it, area["entries"].End()) << name;
    EXPECT_EQ(std::string((*it)["description"].GetString()), kHostileTexts[i].Shown) << name;
  }
  EXPECT_NE(std::find(shown.begin(), shown.end(), "named in code page 437"), shown.end());
  bool sawName = false;
  for (const Value& e : area["entries"].GetArray()) {
    if (std::string(e["name"].GetString()) == "\u00C4\u00D6.ZIP") sawName = true;
    if (std::string(e["name"].GetString()) != "HIGH.ZIP") continue;
    const std::string text = e["description"].GetString();
    // 128 characters: 0x80 to 0xFF, each one of them.
    std::size_t characters = 0;
    for (unsigned char c : text) characters += (c & 0xC0) != 0x80;
    EXPECT_EQ(characters, 128u) << text;
    EXPECT_EQ(text.rfind("\u00C7\u00FC\u00E9", 0), 0u) << text;
    EXPECT_NE(text.find("\u2591\u2592\u2593\u2502"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 5), "\u25A0\u00A0") << text;
  }
  EXPECT_TRUE(sawName) << "a name of code page 437, its ESC gone";
}

// A tree whose own count is negative, a size below zero, a 30th of February: shown as stored,
// never as bytes or dates they cannot be.
const std::string kDamagedBbs = kBbsTop +
                                "dir BROKEN C:\\FILES\\BROKEN\\\n"
                                "  count -3\n"
                                "  file NEG.ZIP -5u 98.2.30 -1 below zero\n"
                                "  file ZERO.ZIP 0 0.0.0 0 no date at all\n";

TEST_F(JsonOutputTest, DamagedFieldsAreShownAsStored) {
  ExportJson(kDamagedBbs);
  const Value& area = doc_["areas"][0];
  EXPECT_EQ(area["count"].GetInt(), -3);
  EXPECT_EQ(doc_["total_count"].GetInt(), -3);
  EXPECT_EQ(area["files"].GetInt(), 2);
  EXPECT_EQ(area["bytes"].GetInt(), 0);
  EXPECT_TRUE(area["newest"].IsNull());
  const Value& negative = Entry(area, 0);
  EXPECT_EQ(negative["units"].GetInt(), -5);
  EXPECT_EQ(negative["size"].GetInt(), 0);
  EXPECT_TRUE(negative["date"].IsNull());
  EXPECT_STREQ(negative["date_text"].GetString(), " 2-30-98");
  EXPECT_EQ(negative["downloads"].GetInt(), -1);
  EXPECT_TRUE(Entry(area, 1)["date"].IsNull());
}

// The schema in doc/ holds every document the program writes: the sample BBS, the small one, the
// hostile one with its damaged names, and the damaged one.
class JsonSchemaTest : public JsonOutputTest, public ::testing::WithParamInterface<int> {};

TEST_P(JsonSchemaTest, TheDocumentIsValidAgainstTheSchema) {
  if (access(kPython.c_str(), X_OK) != 0) GTEST_SKIP() << kPython << " is missing";
  const std::string sample =
      ReadWholeFile(std::string(ROSTRAM_SOURCE_DIR) + "/sample/sample-bbs.txt");
  const std::vector<std::string> bbses = {sample, kSmallBbs, HostileBbs(), kDamagedBbs};
  const std::string& bbs = bbses[static_cast<std::size_t>(GetParam())];
  MakeBbs(bbs);
  const std::string workDir = GetParam() == 0 ? "C:\\SLBBS\\LISTS\\" : "C:\\SLBBS\\";
  ChildResult r = Export({"--json", Out("cat.json")}, workDir, {{"ZIVAV", "C:\\SLBBS"}});
  ASSERT_EQ(r.ExitCode, 0) << r.Output << r.Error;
  ChildResult check =
      RunChild({kPython, kSchemaCheck, kSchema, Out("cat.json")}, root_, {.ErrorTo = kWithOutput});
  if (check.ExitCode == 77) GTEST_SKIP() << check.Output;
  EXPECT_EQ(check.ExitCode, 0) << check.Output;
}

INSTANTIATE_TEST_SUITE_P(SampleSmallHostileAndDamaged, JsonSchemaTest,
                         ::testing::Values(0, 1, 2, 3));

// The check itself catches a document that breaks the schema: else the test above proves
// nothing.
TEST_F(JsonOutputTest, TheSchemaCheckRefusesABrokenDocument) {
  if (access(kPython.c_str(), X_OK) != 0) GTEST_SKIP() << kPython << " is missing";
  ExportJson(kSmallBbs);
  std::string text = ReadWholeFile(Out("cat.json"));
  const std::string size = "\"size\":";
  text.replace(text.find(size), size.size(), "\"size\":-");
  WriteWholeFile(Out("broken.json"), text);
  ChildResult check = RunChild({kPython, kSchemaCheck, kSchema, Out("broken.json")}, root_,
                               {.ErrorTo = kWithOutput});
  if (check.ExitCode == 77) GTEST_SKIP() << check.Output;
  EXPECT_EQ(check.ExitCode, 1) << check.Output;
}

}  // namespace
}  // namespace rostram::test
