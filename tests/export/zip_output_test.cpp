// --zip: an archive that a DOS unzip opens. Read back here with libzip and byte by byte: its
// FILELIST.TXT is the list rostram GO writes for the same files, NEWFILES.TXT is there exactly
// when the new files were asked for and holds what --new-files writes; every entry deflated,
// under its 8.3 capital name, with the DOS time of the run, no UTF-8 name flag, no data
// descriptor, no extra field and no zip64 record.
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "export/json_zip_fixture.h"

namespace rostram::test {
namespace {

struct ZipEntry {
  std::string Bytes;
  std::int32_t Method = -1;
  std::time_t Modified = 0;
};

// Every entry of the archive by name, as libzip reads it, its consistency checked.
std::map<std::string, ZipEntry> ReadZip(const std::string& path) {
  std::map<std::string, ZipEntry> entries;
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  EXPECT_NE(archive, nullptr) << path << ": libzip error " << error;
  if (archive == nullptr) return entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
    ZipEntry& e = entries[st.name];
    e.Method = st.comp_method;
    e.Modified = st.mtime;
    e.Bytes.resize(st.size);
    zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    EXPECT_NE(f, nullptr);
    if (f == nullptr) continue;
    EXPECT_EQ(zip_fread(f, e.Bytes.data(), st.size), static_cast<zip_int64_t>(st.size));
    zip_fclose(f);
  }
  zip_close(archive);
  return entries;
}

std::uint32_t Le(const std::string& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b.at(at + i));
  return v;
}

// What the archive's own headers say of an entry, for what libzip reads over.
struct RawEntry {
  std::string Name;
  unsigned MadeBy = 0, Needed = 0, Flags = 0, Method = 0, Extra = 0;
  unsigned LocalFlags = 0, LocalExtra = 0, LocalNeeded = 0;
  std::uint16_t Time = 0, Date = 0;
};

// The central directory, from the end record of an archive without a comment.
std::vector<RawEntry> RawEntries(const std::string& zip) {
  std::vector<RawEntry> out;
  EXPECT_GE(zip.size(), 22u);
  if (zip.size() < 22) return out;
  const std::size_t end = zip.size() - 22;
  EXPECT_EQ(Le(zip, end, 4), 0x06054b50u) << "the end record closes the archive";
  std::size_t at = Le(zip, end + 16, 4);
  const unsigned count = Le(zip, end + 10, 2);
  for (unsigned i = 0; i < count; ++i) {
    EXPECT_EQ(Le(zip, at, 4), 0x02014b50u);
    RawEntry e;
    e.MadeBy = Le(zip, at + 4, 2);
    e.Needed = Le(zip, at + 6, 2);
    e.Flags = Le(zip, at + 8, 2);
    e.Method = Le(zip, at + 10, 2);
    e.Time = static_cast<std::uint16_t>(Le(zip, at + 12, 2));
    e.Date = static_cast<std::uint16_t>(Le(zip, at + 14, 2));
    const unsigned nameLength = Le(zip, at + 28, 2);
    e.Extra = Le(zip, at + 30, 2);
    const unsigned comment = Le(zip, at + 32, 2);
    const std::size_t local = Le(zip, at + 42, 4);
    e.Name = zip.substr(at + 46, nameLength);
    EXPECT_EQ(Le(zip, local, 4), 0x04034b50u);
    e.LocalNeeded = Le(zip, local + 4, 2);
    e.LocalFlags = Le(zip, local + 6, 2);
    e.LocalExtra = Le(zip, local + 28, 2);
    out.push_back(e);
    at += 46 + nameLength + e.Extra + comment;
  }
  return out;
}

// A DOS date and time as the host's local clock reads them.
std::time_t FromDosTime(std::uint16_t date, std::uint16_t time) {
  std::tm tm{};
  tm.tm_year = (date >> 9) + 80;
  tm.tm_mon = ((date >> 5) & 15) - 1;
  tm.tm_mday = date & 31;
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 63;
  tm.tm_sec = (time & 31) * 2;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

class ZipOutputTest : public JsonZipRun {
 protected:
  // rostram-export with `args`, then rostram GO in the same directory; again should the day
  // change between the two, so that both lists carry one date.
  void ExportThenList(const std::vector<std::string>& args) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      const std::string day = TodayText();
      ExportOk(args);
      ASSERT_EQ(Rostram().ExitCode, 0);
      if (TodayText() == day) return;
    }
  }
};

struct ZipCase {
  const char* Name;
  bool NewFiles;
};

class ZipEntriesTest : public ZipOutputTest, public ::testing::WithParamInterface<ZipCase> {};

TEST_P(ZipEntriesTest, HoldsTheListOfRostramAndTheNewFilesExactlyWhenAsked) {
  MakeBbs(kSmallBbs);
  std::vector<std::string> args = {"--zip", Out("lists.zip")};
  if (GetParam().NewFiles) {
    args.insert(args.end(), {"--new-files", Out("new.txt"), "--since", "1980-01-01"});
  }
  ExportThenList(args);
  const std::map<std::string, ZipEntry> zip = ReadZip(Out("lists.zip"));
  std::vector<std::string> names;
  for (const auto& [name, entry] : zip) names.push_back(name);
  if (GetParam().NewFiles) {
    EXPECT_EQ(names, (std::vector<std::string>{"FILELIST.TXT", "NEWFILES.TXT"}));
  } else {
    EXPECT_EQ(names, (std::vector<std::string>{"FILELIST.TXT"}));
  }
  ASSERT_TRUE(zip.count("FILELIST.TXT"));
  EXPECT_EQ(zip.at("FILELIST.TXT").Bytes, ReadWholeFile(List()));
  if (GetParam().NewFiles) {
    ASSERT_TRUE(zip.count("NEWFILES.TXT"));
    EXPECT_EQ(zip.at("NEWFILES.TXT").Bytes, ReadWholeFile(Out("new.txt")));
    EXPECT_NE(zip.at("NEWFILES.TXT").Bytes.find("DOOM19S.ZIP"), std::string::npos);
  }
  for (const auto& [name, entry] : zip) EXPECT_EQ(entry.Method, ZIP_CM_DEFLATE) << name;
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutNewFiles, ZipEntriesTest,
                         ::testing::Values(ZipCase{"ListAlone", false},
                                           ZipCase{"WithNewFiles", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ZipOutputTest, HeadersAreThoseADosUnzipReads) {
  MakeBbs(kSmallBbs);
  const std::time_t before = std::time(nullptr);
  ExportOk({"--zip", Out("lists.zip"), "--new-files", Out("new.txt")});
  const std::time_t after = std::time(nullptr);
  const std::string zip = ReadWholeFile(Out("lists.zip"));
  const std::vector<RawEntry> entries = RawEntries(zip);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(zip.find("PK\x06\x06"), std::string::npos) << "no zip64 end record";
  EXPECT_EQ(zip.find("PK\x06\x07"), std::string::npos) << "no zip64 locator";
  for (const RawEntry& e : entries) {
    SCOPED_TRACE(e.Name);
    EXPECT_EQ(e.MadeBy >> 8, 0u) << "made on DOS";
    EXPECT_EQ(e.Needed, 20u) << "deflate, as PKUNZIP 2.04 reads";
    EXPECT_EQ(e.LocalNeeded, 20u);
    EXPECT_EQ(e.Method, 8u) << "deflated";
    EXPECT_EQ(e.Flags & 0x0800, 0u) << "no UTF-8 name flag";
    EXPECT_EQ(e.LocalFlags & 0x0800, 0u);
    EXPECT_EQ(e.Flags & 0x0008, 0u) << "no data descriptor";
    EXPECT_EQ(e.Flags & 0x0001, 0u) << "not encrypted";
    EXPECT_EQ(e.Extra, 0u);
    EXPECT_EQ(e.LocalExtra, 0u);
    // The time of the run in two-second steps, the host's local time; bounds far from it.
    const std::time_t stamp = FromDosTime(e.Date, e.Time);
    EXPECT_GE(stamp, before - 3600);
    EXPECT_LE(stamp, after + 3600);
  }
  EXPECT_EQ(entries[0].Name, "FILELIST.TXT");
  EXPECT_EQ(entries[1].Name, "NEWFILES.TXT");
}

// A list far larger than libzip's pieces, which it writes in many calls and goes back over to
// put each entry's sizes in its header.
TEST_F(ZipOutputTest, ALargeListIsWholeInTheArchive) {
  MkBbs({"--synthetic", driveC_, "--dirs", "3", "--files", "30000"});
  const std::string zipPath = Host("C:\\") + "/lists.zip";
  const Environment env = {{"ZIVAV", "C:\\SLBBS"}};
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::string day = TodayText();
    ChildResult r = Export({"--zip", zipPath}, "C:\\", env);
    ASSERT_EQ(r.ExitCode, 0) << r.Output << r.Error;
    ASSERT_EQ(Rostram({"GO"}, "C:\\", env).ExitCode, 0);
    if (TodayText() == day) break;
  }
  const std::string list = ReadWholeFile(Host("C:\\filelist.txt"));
  ASSERT_GT(list.size(), 1'000'000u);
  const std::map<std::string, ZipEntry> zip = ReadZip(zipPath);
  ASSERT_TRUE(zip.count("FILELIST.TXT"));
  EXPECT_TRUE(zip.at("FILELIST.TXT").Bytes == list);
  EXPECT_LT(ReadWholeFile(zipPath).size(), list.size() / 3) << "deflated";
}

// An unzip of its own, where the machine has one, tests every entry's data and CRC.
TEST_F(ZipOutputTest, UnzipFindsNoError) {
  const std::string unzip = "/usr/bin/unzip";
  if (access(unzip.c_str(), X_OK) != 0) GTEST_SKIP() << unzip << " is missing";
  MakeBbs(kSmallBbs);
  ExportOk({"--zip", Out("lists.zip"), "--new-files", Out("new.txt")});
  ChildResult r = RunChild({unzip, "-t", Out("lists.zip")}, root_, {.ErrorTo = kWithOutput});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("No errors detected"), std::string::npos) << r.Output;
}

}  // namespace
}  // namespace rostram::test
