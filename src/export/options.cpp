/*
 * Turns the words of the command line into ExportOptions, or into one sentence in error, and holds
 * the usage text. ParseExportOptions goes through the words from left to right, splitting each at
 * its equals sign; an option with no value there takes the next word, which moves the loop's index
 * on. The first fault ends the parse with false and leaves in options whatever was set before it,
 * so options are fit for use only after true.
 */
#include "export/options.h"

#include <charconv>

namespace rostram {

namespace {

// Both views point into the argument they were split from. HasValue tells "--json=", an empty
// value, from "--json", whose value is the next word.
struct Word {
  std::string_view Name, Value;
  bool HasValue = false;
};

// Only the first equals sign splits: "--title=a=b" gives the name --title and the value a=b. A
// word without the two dashes stays whole.
Word SplitWord(std::string_view word) {
  const std::size_t equals = word.find('=');
  if (word.substr(0, 2) != "--" || equals == std::string_view::npos) return {word, {}, false};
  return {word.substr(0, equals), word.substr(equals + 1), true};
}

// The whole text must be the number: "7x" stops short of end and "-3" parses but falls below 1. A
// number out of range, such as 0, has already been stored in days when false comes back.
bool ParseDays(std::string_view text, std::int32_t& days) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, days);
  return ec == std::errc{} && ptr == end && days >= 1 && days <= kLongestNewDays;
}

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  quoted += text;
  quoted += '"';
  return quoted;
}

// The option's value into `value`; false with the error said.
bool TakeValue(const Word& w, const std::vector<std::string_view>& arguments, std::size_t& i,
               std::string& value, std::string& error) {
  if (w.HasValue) {
    value = std::string(w.Value);
  } else if (i + 1 < arguments.size()) {
    // The next word is taken whatever it looks like, so "--json --zip" names a file called --zip.
    value = std::string(arguments[++i]);
  } else {
    error = std::string(w.Name) + " needs a value";
    return false;
  }
  // An empty value must not get through, since SetOnce reads an empty target as one not yet given.
  if (value.empty()) {
    error = std::string(w.Name) + " needs a value that is not empty";
    return false;
  }
  return true;
}

bool SetOnce(std::string& target, const std::string& value, std::string_view name,
             std::string& error) {
  if (!target.empty()) {
    error = std::string(name) + " is given twice";
    return false;
  }
  target = value;
  return true;
}

}  // namespace

bool ParseExportOptions(const std::vector<std::string_view>& arguments, ExportOptions& options,
                        std::string& error) {
  // Kept apart from options.Days, whose number does not show whether --days was given.
  bool daysGiven = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const Word w = SplitWord(arguments[i]);
    // The loop goes on after these, so a fault in a later word still fails the parse. "--help=x"
    // is refused below as no option.
    if ((w.Name == "--help" || w.Name == "--version") && !w.HasValue) {
      (w.Name == "--help" ? options.Help : options.Version) = true;
      continue;
    }
    std::string value;
    if (w.Name == "--html" || w.Name == "--json" || w.Name == "--new-files" || w.Name == "--zip" ||
        w.Name == "--title") {
      if (!TakeValue(w, arguments, i, value, error)) return false;
      std::string& target = w.Name == "--html"        ? options.Html
                            : w.Name == "--json"      ? options.Json
                            : w.Name == "--new-files" ? options.NewFiles
                            : w.Name == "--zip"       ? options.Zip
                                                      : options.Title;
      if (!SetOnce(target, value, w.Name, error)) return false;
    } else if (w.Name == "--days") {
      if (!TakeValue(w, arguments, i, value, error)) return false;
      if (daysGiven || options.SinceGiven) {
        error = "give one of --days and --since, once";
        return false;
      }
      if (!ParseDays(value, options.Days)) {
        error = "--days takes a number of days from 1 to " + std::to_string(kLongestNewDays) +
                ", not " + Quoted(value);
        return false;
      }
      daysGiven = true;
    } else if (w.Name == "--since") {
      if (!TakeValue(w, arguments, i, value, error)) return false;
      if (daysGiven || options.SinceGiven) {
        error = "give one of --days and --since, once";
        return false;
      }
      if (!ParseIsoDate(value, options.Since)) {
        error = "--since takes a date as YYYY-MM-DD, not " + Quoted(value);
        return false;
      }
      options.SinceGiven = true;
    } else {
      error = Quoted(arguments[i]) + " is not an option of rostram-export";
      return false;
    }
  }
  if (!options.Help && !options.Version && !options.AnyOutput()) {
    error = "no output is named; give at least one of --html, --json, --new-files and --zip";
    return false;
  }
  return true;
}

// The 7 days and the exit statuses are typed into the text, not taken from constants, so a change
// to them is made here too.
std::string ExportUsage() {
  return "usage: rostram-export [--html DIR] [--json FILE] [--new-files FILE] [--zip FILE]\n"
         "                      [--days N | --since YYYY-MM-DD] [--title TEXT]\n"
         "                      [--help] [--version]\n"
         "\n"
         "Publishes the BBS's catalogue of files, read as rostram GO reads it, in the\n"
         "current directory (bypass.dir there leaves areas out):\n"
         "  --html DIR        a static web catalogue in DIR, swapped in whole\n"
         "  --json FILE       every area and file as JSON (UTF-8)\n"
         "  --new-files FILE  the text list of new files, as filelist.txt is written\n"
         "  --zip FILE        a zip for callers: FILELIST.TXT, and NEWFILES.TXT with --new-files\n"
         "  --days N          new files are those of the last N days up to today (7)\n"
         "  --since DATE      ... or those from DATE up to today\n"
         "  --title TEXT      the web catalogue's title (the BBS's name)\n"
         "Exit status: 0 every output made, 2 the run failed (every output as it was),\n"
         "64 a usage error. See man rostram-export.\n";
}

}  // namespace rostram
