// rostram-export --html end to end: the built program on installations written by
// rostram-mkbbs; the pages valid (tidy, where it is installed), the BBS's text escaped, large
// areas paged, the catalogue swapped in whole while readers read it, and a failed run that
// keeps the catalogue it found and leaves nothing beside it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "export/export_fixture.h"
#include "support/directory_snapshot.h"
#include "support/entries_under.h"

namespace rostram::test {
namespace {

const std::string kTidy = "/usr/bin/tidy";

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A BBS whose every text tries to add markup or a script.
const std::string kHostileBbs =
    "bbs <script>window.pwned=1</script>\n"
    "home C:\\SLBBS\\\n"
    "datapath C:\\SLBBS\\DATA\\\n"
    "workdir C:\\SLBBS\\\n"
    "dir EVIL C:\\SLBBS\\FILES\\EVIL\\\n"
    "  description \"><img src=x onerror=window.pwned=2>\n"
    "  file SCRIPT.ZIP 1000 2026-12-30 1 <script>window.pwned=3</script>\n"
    "  file IMG.ZIP 1000 2026-12-31 2 \"><img src=x onerror=\"window.pwned=4\">\n"
    "  file ENDS.ZIP 1000 1995-01-01 3 </script><script>window.pwned=5</script>\n"
    "  file LINK.ZIP 1000 1995-01-02 4 javascript:window.pwned=6\n"
    "  file QUOTE.ZIP 1000 1995-01-03 5 '\"]);window.pwned=7;//\n"
    "  file COLOUR.ZIP 1000 1995-01-04 6 \x1b[1;31mRED\x1b[0m and \xC9\xCD\xBB box \xAB\n"
    "  file BADDATE.ZIP 1000 95.13.40 7 A date that is no day\n"
    "  file COMMENT.ZIP 1000 1995-01-05 8 <!-- an open comment & an &amp;\n";

class WebCatalogue : public ExportRun {
 protected:
  std::string Web() const { return Out("web"); }

  // Every page of the catalogue at `dir`.
  static std::vector<std::string> Pages(const std::string& dir) {
    std::vector<std::string> pages;
    for (const std::string& name : EntriesUnder(dir)) {
      if (name.size() > 5 && name.substr(name.size() - 5) == ".html") pages.push_back(name);
    }
    return pages;
  }

  // tidy finds no error on any page (warnings are let go: tidy's HTML5 is not the newest).
  void ExpectValidPages(const std::string& dir) {
    if (access(kTidy.c_str(), X_OK) != 0) {
      std::cout << "tidy is not installed (apt-get install tidy): the pages are not checked\n";
      return;
    }
    const std::vector<std::string> pages = Pages(dir);
    EXPECT_FALSE(pages.empty());
    for (const std::string& page : pages) {
      ChildResult tidy =
          RunChild({kTidy, "-errors", "-q", dir + "/" + page}, dir, {.OnlyEnv = true});
      EXPECT_TRUE(tidy.ExitCode == 0 || tidy.ExitCode == 1) << page << ":\n" << tidy.Error;
      EXPECT_EQ(tidy.Error, "") << page;
    }
  }

  void MakeSample() {
    MkBbs({std::string(ROSTRAM_SOURCE_DIR) + "/sample/sample-bbs.txt", driveC_});
  }
  ChildResult ExportSample(std::vector<std::string> args) {
    return Export(std::move(args), "C:\\SLBBS\\LISTS\\", {{"ZIVAV", "C:\\SLBBS"}});
  }
  std::string SampleWeb() const { return Host("C:\\SLBBS\\LISTS\\") + "/web"; }
};

TEST_F(WebCatalogue, TheSampleIsAValidCatalogueOfItsAreas) {
  MakeSample();
  ChildResult r = ExportSample({"--html", "web", "--since", "1980-01-01"});
  ASSERT_EQ(r.ExitCode, 0) << r.Error;
  const std::vector<std::string> expected = {
      ".rostram-catalogue", "area-0001-01.html", "area-0002-01.html", "area-0003-01.html",
      "area-0004-01.html",  "area-0005-01.html", "catalogue.css",     "catalogue.js",
      "index.html",         "new-01.html",       "search-0001.js",    "search-areas.js",
      "search.html"};
  EXPECT_EQ(EntriesUnder(SampleWeb()), expected);
  std::vector<std::string> beside = {"bypass.dir", "web/"};
  for (const std::string& name : expected) beside.push_back("web/" + name);
  EXPECT_EQ(EntriesUnder(Host("C:\\SLBBS\\LISTS\\")), beside) << "nothing beside the catalogue";
  const std::string index = ReadWholeFile(SampleWeb() + "/index.html");
  for (const char* wanted :
       {"<title>Harbor Lights BBS", "5 areas", "25 files", "<svg",
        "href=\"area-0002-01.html\">GAMES</a>", "1995-08-06", "name=\"viewport\""}) {
    EXPECT_TRUE(Has(index, wanted)) << wanted;
  }
  EXPECT_FALSE(Has(index, "UPLOADS")) << "an area bypass.dir leaves out";
  const std::string games = ReadWholeFile(SampleWeb() + "/area-0002-01.html");
  // A row is most of a catalogue's bytes: no class on its cells, no key its text gives.
  EXPECT_TRUE(Has(games,
                  "<tr id=\"f1\"><td>DOOM19S.ZIP</td><td>2,393,216</td><td>1995-02-01</td>"
                  "<td>421</td><td>DOOM 1.9 shareware, episode one: Knee-Deep in the Dead</td>"
                  "</tr>\n"))
      << games;
  EXPECT_TRUE(Has(games, "<table class=\"files\">"));
  EXPECT_TRUE(Has(games, "<th scope=\"col\">Name</th>"));
  EXPECT_TRUE(Has(games, "<th scope=\"col\" data-sort=\"key\">Date</th>"));
  const std::string fresh = ReadWholeFile(SampleWeb() + "/new-01.html");
  EXPECT_TRUE(Has(fresh, "<table class=\"files by-area\">")) << fresh;
  EXPECT_TRUE(Has(fresh,
                  "<tr id=\"f2\"><td><a href=\"area-0002-01.html#f6\">GAMES</a></td>"
                  "<td>TYRIAN.ZIP</td><td>1,468,032</td><td>1995-08-06</td><td>64</td>"))
      << fresh;
  ExpectValidPages(SampleWeb());
}

TEST_F(WebCatalogue, TheBbsTextIsShownAndNeverRun) {
  MakeBbs(kHostileBbs);
  ChildResult r = Export({"--html", "web", "--since", "1980-01-01", "--title",
                          "</title><script>window.pwned=8</script>\u2028"});
  ASSERT_EQ(r.ExitCode, 0) << r.Error;
  std::string all, data;
  for (const std::string& name : EntriesUnder(Web())) {
    const std::string text = ReadWholeFile(Web() + "/" + name);
    all += text;
    if (name.rfind("search-", 0) == 0) data += text;
  }
  for (const char* never :
       {"<script>window", "<img", "onerror=\"", "<!-- an", "href=\"javascript", "\x1b"}) {
    EXPECT_FALSE(Has(all, never)) << never;
  }
  for (const char* never : {"<", ">", "&", "\u2028", "\u2029"}) {
    EXPECT_FALSE(Has(data, never)) << never << " in the search data";
  }
  const std::string area = ReadWholeFile(Web() + "/area-0001-01.html");
  EXPECT_TRUE(Has(area, "&lt;script&gt;window.pwned=3&lt;/script&gt;")) << area;
  EXPECT_TRUE(Has(area, "&quot;&gt;&lt;img src=x onerror=&quot;window.pwned=4&quot;&gt;"));
  EXPECT_TRUE(Has(area, "<span class=\"f9\">RED</span> and \u2554\u2550\u2557 box \u00BD"));
  EXPECT_TRUE(Has(area, "<td data-key=\"-1\">13-40-95</td>")) << "no calendar date: as listed";

  EXPECT_TRUE(Has(data, "\\u003c/script\\u003e\\u003cscript\\u003ewindow.pwned=5")) << data;
  ExpectValidPages(Web());
}

TEST_F(WebCatalogue, AnAreaOfManyFilesHasAPageForEachThousand) {
  MkBbs({"--synthetic", driveC_, "--dirs", "2", "--files", "5000"});
  ChildResult r = Export({"--html", "web"}, "C:\\SLBBS\\");
  ASSERT_EQ(r.ExitCode, 0) << r.Error;
  const std::string last = ReadWholeFile(Web() + "/area-0001-03.html");
  EXPECT_FALSE(Exists(Web() + "/area-0001-04.html"));
  EXPECT_TRUE(Has(last, "id=\"f2500\""));
  EXPECT_TRUE(Has(last, "id=\"f2001\""));
  EXPECT_FALSE(Has(last, "id=\"f2000\""));
  EXPECT_TRUE(Has(last, "href=\"area-0001-02.html\" rel=\"prev\""));
  EXPECT_TRUE(
      Has(ReadWholeFile(Web() + "/area-0001-01.html"), "href=\"area-0001-02.html\" rel=\"next\""));
  EXPECT_TRUE(Has(ReadWholeFile(Web() + "/search-0001.js"), "[1,0,"))
      << "the chunks hold 5,000 files each, across areas";
  ExpectValidPages(Web());
}

// Readers of the catalogue while it is made again and again under two titles: each page read
// by its path is there and whole; the pages read through one open of the directory are all of
// one catalogue; a page held open across a swap reads whole as it was.
TEST_F(WebCatalogue, ReadersNeverSeeAMissingPageOrAMix) {
  MakeSample();
  ASSERT_EQ(ExportSample({"--html", "web", "--title", "Old"}).ExitCode, 0);
  const std::string web = SampleWeb();
  const int held = open((web + "/index.html").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::vector<std::string> faults;
  std::thread reader([&] {
    while (!done.load() || reads.load() < 20) {
      const std::string index = ReadWholeFile(web + "/index.html");
      const std::string page = ReadWholeFile(web + "/area-0003-01.html");
      for (const std::string* text : {&index, &page}) {
        if (text->size() < 100 || !Has(*text, "</html>\n")) faults.push_back("cut: " + *text);
      }
      const int dir = open(web.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dir < 0) {
        faults.push_back("no directory");
        continue;
      }
      // Through one open of the directory, what opens is of one catalogue; the pages of an old
      // one may be going already, as its tree is removed once the new one stands.
      std::string titles;
      for (const char* name : {"index.html", "area-0001-01.html", "new-01.html", "search.html"}) {
        const int fd = openat(dir, name, O_RDONLY | O_CLOEXEC);
        char head[400] = {};
        const ssize_t n = fd >= 0 ? pread(fd, head, sizeof head - 1, 0) : -1;
        if (fd >= 0) close(fd);
        if (n > 0) titles += Has(head, "Old</title>") ? 'O' : 'N';
      }
      close(dir);
      if (titles.find('O') != std::string::npos && titles.find('N') != std::string::npos) {
        faults.push_back("a mix: " + titles);
      }
      ++reads;
    }
  });
  for (int run = 0; run < 6; ++run) {
    ChildResult r = ExportSample({"--html", "web", "--title", run % 2 == 0 ? "New" : "Old"});
    EXPECT_EQ(r.ExitCode, 0) << r.Error;
  }
  done = true;
  reader.join();
  EXPECT_EQ(faults, std::vector<std::string>{});
  std::string kept(100000, '\0');
  const ssize_t n = pread(held, kept.data(), kept.size(), 0);
  close(held);
  ASSERT_GT(n, 0);
  kept.resize(static_cast<std::size_t>(n));
  EXPECT_TRUE(Has(kept, "Old</title>") && Has(kept, "</html>\n"))
      << "the page held open is the first catalogue's, whole";
  EXPECT_EQ(EntriesUnder(Host("C:\\SLBBS\\LISTS\\")).size(), 15u) << "bypass.dir, web and its 13";
}

// A run that fails after the catalogue is made (another output's place is missing), or before
// (the configuration is damaged), keeps the catalogue it found and leaves nothing beside it.
TEST_F(WebCatalogue, AFailedRunKeepsTheCatalogueItFound) {
  MakeSample();
  ASSERT_EQ(ExportSample({"--html", "web"}).ExitCode, 0);
  const std::string lists = Host("C:\\SLBBS\\LISTS\\");
  const Snapshot before = TakeSnapshot(lists);
  const std::vector<std::string> entries = EntriesUnder(lists);
  ChildResult missing = ExportSample(
      {"--html", "web", "--title", "Other", "--json", lists + "/no/such/dir/list.json"});
  EXPECT_EQ(missing.ExitCode, 2) << missing.Error;
  EXPECT_EQ(Differences(before, TakeSnapshot(lists)), std::vector<std::string>{});
  EXPECT_EQ(EntriesUnder(lists), entries);

  test::WriteWholeFile(Host("C:\\SLBBS\\CONFIG.SL2"), std::string("damaged"));
  ChildResult damaged = ExportSample({"--html", "web", "--title", "Other"});
  EXPECT_NE(damaged.ExitCode, 0);
  EXPECT_EQ(Differences(before, TakeSnapshot(lists)), std::vector<std::string>{});
  EXPECT_EQ(EntriesUnder(lists), entries);
}

// DIR must be a directory, and one that holds files must hold a catalogue: a mistyped DIR
// never deletes the sysop's own files. The new catalogue keeps the bits of the directory it
// replaces.
TEST_F(WebCatalogue, OnlyACatalogueOrAnEmptyDirectoryIsReplaced) {
  MakeBbs(kHostileBbs);
  test::WriteWholeFile(Web(), std::string("a file"));
  ChildResult file = Export({"--html", "web"});
  EXPECT_EQ(file.ExitCode, 2);
  EXPECT_TRUE(Has(file.Error, "is not a directory")) << file.Error;
  EXPECT_EQ(ReadWholeFile(Web()), "a file");
  ASSERT_EQ(unlink(Web().c_str()), 0);

  ASSERT_EQ(mkdir(Web().c_str(), 0700), 0);
  test::WriteWholeFile(Web() + "/letter.txt", std::string("the sysop's"));
  ChildResult foreign = Export({"--html", "web"});
  EXPECT_EQ(foreign.ExitCode, 2);
  EXPECT_TRUE(Has(foreign.Error, "no catalogue this program made")) << foreign.Error;
  EXPECT_EQ(EntriesUnder(Web()), std::vector<std::string>{"letter.txt"});
  ASSERT_EQ(unlink((Web() + "/letter.txt").c_str()), 0);

  ASSERT_EQ(chmod(Web().c_str(), 0750), 0);
  ChildResult empty = Export({"--html", "web"});
  EXPECT_EQ(empty.ExitCode, 0) << empty.Error;
  struct stat st;
  ASSERT_EQ(stat(Web().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  EXPECT_TRUE(Exists(Web() + "/index.html"));
  EXPECT_EQ(Export({"--html", "web"}).ExitCode, 0) << "a catalogue is replaced";
  for (const std::string& name : EntriesUnder(Host("C:\\SLBBS\\"))) {
    EXPECT_NE(name.rfind(".web", 0), 0u) << name << " left beside the catalogue";
  }
}

// The catalogue replaced goes whole, however many files and directories it held, and a link
// inside it goes as a link: what it leads to stays.
TEST_F(WebCatalogue, TheOldCatalogueGoesWholeItsLinksNotFollowed) {
  MakeBbs(kHostileBbs);
  ASSERT_EQ(Export({"--html", "web"}).ExitCode, 0);
  const std::string outside = Out("outside");
  ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
  test::WriteWholeFile(outside + "/keep.txt", std::string("kept"));
  for (int i = 0; i < 300; ++i) {
    test::WriteWholeFile(Web() + "/page" + std::to_string(i) + ".html", std::string("old"));
  }
  ASSERT_EQ(mkdir((Web() + "/deep").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((Web() + "/deep/er").c_str(), 0700), 0);
  test::WriteWholeFile(Web() + "/deep/er/old.html", std::string("old"));
  ASSERT_EQ(symlink(outside.c_str(), (Web() + "/deep/to-dir").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/keep.txt").c_str(), (Web() + "/to-file").c_str()), 0);

  ChildResult again = Export({"--html", "web"});
  EXPECT_EQ(again.ExitCode, 0) << again.Error;
  EXPECT_EQ(again.Error, "");
  EXPECT_EQ(ReadWholeFile(outside + "/keep.txt"), "kept");
  EXPECT_FALSE(Exists(Web() + "/deep"));
  EXPECT_FALSE(Exists(Web() + "/page0.html"));
  EXPECT_TRUE(Exists(Web() + "/index.html"));
  for (const auto& entry : std::filesystem::directory_iterator(Out(""))) {
    const std::string name = entry.path().filename().string();
    EXPECT_NE(name.rfind(".web", 0), 0u) << name << " left beside the catalogue";
  }
}

// A new directory is never world-writable, whatever the umask.
TEST_F(WebCatalogue, ANewCatalogueIsNotWorldWritable) {
  MakeBbs(kHostileBbs);
  const mode_t old = umask(0);
  ChildResult r = Export({"--html", "web"});
  umask(old);
  ASSERT_EQ(r.ExitCode, 0) << r.Error;
  struct stat st;
  ASSERT_EQ(stat(Web().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & S_IWOTH, 0u);
}

// DIR may be the sysop's symbolic link: the directory it leads to is replaced and the link kept.
// Another user's link on the way is refused (the probe needs root, to give a link away).
TEST_F(WebCatalogue, TheSysopsLinkLeadsToTheCatalogueAnotherUsersIsRefused) {
  MakeBbs(kHostileBbs);
  ASSERT_EQ(Export({"--html", "real"}).ExitCode, 0);
  ASSERT_EQ(symlink("real", Web().c_str()), 0);
  ChildResult r = Export({"--html", "web", "--title", "Through the link"});
  ASSERT_EQ(r.ExitCode, 0) << r.Error;
  EXPECT_TRUE(IsSymlink(Web()));
  EXPECT_TRUE(Has(ReadWholeFile(Out("real") + "/index.html"), "Through the link"));
  if (geteuid() != 0) {
    std::cout << "not root: another user's link cannot be made here\n";
    return;
  }
  ASSERT_EQ(lchown(Web().c_str(), 4242, 4242), 0);
  ChildResult foreign = Export({"--html", "web", "--title", "Planted"});
  EXPECT_EQ(foreign.ExitCode, 2);
  EXPECT_TRUE(Has(foreign.Error, "symbolic link")) << foreign.Error;
  EXPECT_TRUE(Has(ReadWholeFile(Out("real") + "/index.html"), "Through the link"));
  for (const std::string& name : EntriesUnder(Host("C:\\SLBBS\\"))) {
    EXPECT_EQ(name.find(".new-"), std::string::npos) << name << " left beside the catalogue";
  }
}

// A run stopped by a signal while it writes the pages keeps the catalogue it found and leaves
// nothing beside it. The signal comes once the new directory stands; a run that ends first
// shows nothing of the stop, and then its catalogue is whole.
TEST_F(WebCatalogue, ARunStoppedBySignalLeavesNothingBeside) {
  MkBbs({"--synthetic", driveC_, "--dirs", "20", "--files", "200000"});
  ASSERT_EQ(Export({"--html", "web", "--title", "First"}).ExitCode, 0);
  const std::string home = Host("C:\\SLBBS\\");
  Environment env{{"ROSTRAM_DRIVE_C", driveC_}};
  Child child =
      StartChild({kRostramExport, "--html", "web", "--title", "Second"}, home, {.Env = env});
  auto staging = [&] {
    for (const std::string& name : EntriesUnder(home)) {
      if (name.rfind(".web.new-", 0) == 0) return true;
    }
    return false;
  };
  while (!staging() && !HasEnded(child)) usleep(1000);
  kill(child.Pid, SIGTERM);
  ChildResult r = FinishChild(child);
  std::cout << "the run ended with " << r.ExitCode << "\n";
  const std::string index = ReadWholeFile(Web() + "/index.html");
  if (r.ExitCode == 0) {
    EXPECT_TRUE(Has(index, "Second</title>"));
  } else {
    EXPECT_EQ(r.ExitCode, 128 + SIGTERM) << r.Error;
    EXPECT_TRUE(Has(index, "First</title>") && Has(index, "</html>"));
  }
  EXPECT_FALSE(staging()) << "nothing beside the catalogue";
}

}  // namespace
}  // namespace rostram::test
