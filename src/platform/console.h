// The text console: standard output, code page 437 bytes written unchanged, lines ended by LF.
//
// On a terminal, clear screen is ESC[2J ESC[H and go-to is ESC[row;colH. Elsewhere (a pipe, a
// file, a test) both write nothing, except that each first ends the current line when text
// stands on it, so the output is a sequence of whole lines in the order written. A line that
// reports an error always starts at the beginning of a line (ConsoleBeginErrorLine).
//
// The program's own texts hold no control bytes; text that comes from outside it (the BBS's
// files, bypass.dir, the command line) is given through ShownText, so that no data can move the
// cursor, retitle a terminal or start a line of its own. The console's own escapes still work.
//
// Every write is checked I/O: a failed write is a run-time error. Every write is also a stop
// point of a signal that ends the run (signals.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rostram {

class ConsoleSink {
 public:
  virtual ~ConsoleSink() = default;
  // Writes all bytes; false when that failed.
  virtual bool Write(std::string_view bytes) = 0;
  virtual bool IsTerminal() = 0;
  // The DOS code of the last failed Write (101 unless the sink knows better).
  virtual int LastError() { return 101; }
};

// nullptr puts standard output back.
void SetConsoleSink(ConsoleSink* sink);
// Where WriteDiagnostic's lines go (a setup check keeps them); nullptr puts standard error back.
void SetDiagnosticSink(ConsoleSink* sink);

// Text from outside the program as the console and standard error show it: each control byte
// (codes 0 to 31 and 127) is a '?', every other byte (code page 437) as it is.
std::string ShownText(std::string_view text);

// Forgets what stands on the current line (start of a run, or of a test).
void StartConsole();

void ConsoleClear();
void ConsoleGoTo(int column, int row);  // both from 1
void ConsoleWrite(std::string_view text);
void ConsoleWriteNumber(std::int64_t n);  // decimal, no leading blanks
void ConsoleEndLine();
void ConsoleWriteLine(std::string_view text);
// Ends the current line when text stands on it, so an error line starts in column 1.
void ConsoleBeginErrorLine();

// One line on standard error, "rostram: " and `text`, for what a sysop needs beyond the
// console texts. Text standing on the console's current line is ended first, so the line
// stands on its own where both go to one terminal or log. Nearly every such line names a file,
// an area or a line of bypass.dir, so `text` is shown as ShownText shows it: nothing in it can
// end the line or drive the terminal. A write that fails is let go.
void WriteDiagnostic(std::string_view text);

// Writes what is still owed to the console (the line end of a last clear or go-to), at the end
// of a run, where a write that fails can only be let go.
void EndConsole();

}  // namespace rostram
