#include "lister/listing.h"

#include <charconv>
#include <vector>

#include "config/config.h"
#include "lister/report_file.h"
#include "recfile/tree_walk_guard.h"
#include "text/text.h"

namespace rostram {

namespace {

constexpr std::size_t kKilobyteWidth = 4;

void AppendNumber(std::string& out, std::int64_t n) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
  out.append(digits, end);
}

// Built in place at the end of `out`: the report appends a million of these to its pending
// bytes, so the line is not made as a text of its own first.
void AppendListingLine(const FileEntry& entry, std::string& out) {
  const std::int32_t size = EntrySize(entry);
  const std::size_t start = out.size();
  out += EntryFileName(entry);
  out.resize(start + kLabelWidth, ' ');
  out += ' ';
  const std::size_t kilobytesAt = out.size();
  AppendNumber(out, size / 8);
  if (out.size() - kilobytesAt < kKilobyteWidth) {
    out.insert(kilobytesAt, kKilobyteWidth - (out.size() - kilobytesAt), ' ');
  }
  out += '.';
  AppendNumber(out, size % 8);
  out += "k  ";
  out += DateText(EntryDate(entry), ConfigDateStyle());
  out += "   ";
  AppendNumber(out, EntryDownloads(entry));
  out += "   ";
  out += EntryDescription(entry);
}

// The line of one entry and its line end, with no text of its own made on the way.
void WriteListingLine(const FileEntry& entry) {
  AppendListingLine(entry, ReportFile.Pending);
  EndReportLine();
}

}  // namespace

std::string ListingLine(const FileEntry& entry) {
  std::string line;
  AppendListingLine(entry, line);
  return line;
}

// In order: left subtree, the entry, right subtree. Only the entries whose left subtree is
// being listed wait on the stack, by record number; each is read again when its turn comes,
// since the deeper levels have overwritten the one entry buffer. The right subtree needs no
// stack level, so a chain to the right costs none and a chain to the left one number per entry.
// A link back to an entry already met is not followed: no entry is listed twice.
void ListTree(std::int32_t n) {
  FileEntry entry{};
  std::vector<std::int32_t> waiting;
  TreeWalkGuard guard(CurrentDirectory.TreeFile);
  auto follow = [&](std::int32_t link) { return link != 0 && guard.MayFollow(link) ? link : 0; };
  n = follow(n);

  for (;;) {
    while (n != 0) {
      ReadFileEntry(n, entry);
      std::int32_t left = follow(EntryLeft(entry));
      if (left != 0) {
        waiting.push_back(n);
        n = left;
        continue;
      }
      WriteListingLine(entry);
      n = follow(EntryRight(entry));
    }
    if (waiting.empty()) return;
    n = waiting.back();
    waiting.pop_back();
    ReadFileEntry(n, entry);
    WriteListingLine(entry);
    n = follow(EntryRight(entry));
  }
}

}  // namespace rostram
