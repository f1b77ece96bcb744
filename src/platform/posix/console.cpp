#include "platform/console.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "platform/files.h"
#include "platform/posix/current_service.h"
#include "platform/signals.h"
#include "platform/stop.h"

namespace rostram {

namespace {

// Standard output. Whether it is a terminal is asked once per run (StartConsole), not on
// every write.
class StandardOutput : public ConsoleSink {
 public:
  bool Write(std::string_view bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(1, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) {
        // A reader that does not read (a full pipe) keeps the write waiting; a signal that
        // ends the run ends it here.
        TakeSignalStop();
        continue;
      }
      if (n < 0) {
        error_ = DosCodeFromErrno(errno);
        return false;
      }
      if (n == 0) {
        error_ = kShortWrite;
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  bool IsTerminal() override {
    if (terminal_ < 0) terminal_ = isatty(1) ? 1 : 0;
    return terminal_ == 1;
  }

  DosCode LastError() override { return error_; }

  void Forget() { terminal_ = -1; }

 private:
  int terminal_ = -1;
  DosCode error_ = kShortWrite;
};

// Standard error is only ever told things; a write that fails there has nowhere left to go.
class StandardError : public ConsoleSink {
 public:
  bool Write(std::string_view bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(2, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  bool IsTerminal() override { return false; }
};

StandardOutput standardOutput;
CurrentService<ConsoleSink> currentSink(standardOutput);
StandardError standardError;
CurrentService<ConsoleSink> diagnosticSink(standardError);
bool textOnLine = false;
// Not on a terminal, the line end with which a clear or a go-to ends the current line goes out
// with the next output, in the same write: otherwise the clear before every directory would
// cost a write of one byte.
bool lineEndOwed = false;
// On a terminal: the row the cursor stands on has been erased from the cursor to its end since
// the cursor came there (by a go-to, a clear, a line end or a diagnostic).
bool rowErased = false;

constexpr std::string_view kEraseToEndOfRow = "\x1b[K";

bool OnTerminal() {
  return currentSink.Get().IsTerminal();
}

// Every console write is a stop point of a signal.
void Put(std::string_view bytes) {
  if (bytes.empty()) return;
  TakeSignalStop();
  std::string afterLineEnd;
  if (lineEndOwed) {
    lineEndOwed = false;
    afterLineEnd.reserve(bytes.size() + 1);
    afterLineEnd += '\n';
    afterLineEnd += bytes;
    bytes = afterLineEnd;
  }
  ConsoleSink& sink = currentSink.Get();
  if (!sink.Write(bytes)) {
    DosCode code = sink.LastError();
    RunTimeError(code != kDosOk ? code : kShortWrite, IoLocation("write", "standard output"));
  }
}

// Text and line ends as they reach a terminal: the first output on each row erases that row
// to its end, so a shorter line never shows the tail of the older one beneath it. Elsewhere
// the bytes go as they are.
std::string OnRows(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + kEraseToEndOfRow.size());
  for (char c : bytes) {
    if (!rowErased) out += kEraseToEndOfRow;
    out += c;
    rowErased = c != '\n';
  }
  return out;
}

// Ends the current line, when text stands on it, with the next output. It is a stop point
// all the same, as the write of the line end was.
void OweLineEnd() {
  if (!textOnLine) return;
  TakeSignalStop();
  lineEndOwed = true;
  textOnLine = false;
}

void PutOnRows(std::string_view bytes) {
  if (bytes.empty()) return;
  if (!OnTerminal()) {
    Put(bytes);
    return;
  }
  Put(OnRows(bytes));
}

}  // namespace

std::string ShownText(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) c = '?';
  }
  return shown;
}

void SetConsoleSink(ConsoleSink* sink) {
  currentSink.Set(sink);
}

void SetDiagnosticSink(ConsoleSink* sink) {
  diagnosticSink.Set(sink);
}

void StartConsole() {
  textOnLine = false;
  lineEndOwed = false;
  rowErased = false;
  standardOutput.Forget();
  // A reader that goes away (the output piped into a pager that quits) must make the next
  // write fail like any other, a run-time error after which the shut-down handlers still run;
  // left to its default, the signal would end the process on the spot.
  std::signal(SIGPIPE, SIG_IGN);
}

void ConsoleClear() {
  if (OnTerminal()) {
    Put("\x1b[2J\x1b[H");
    textOnLine = false;
    rowErased = false;
  } else {
    OweLineEnd();
  }
}

void ConsoleGoTo(int column, int row) {
  if (OnTerminal()) {
    Put("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
    textOnLine = column > 1;
    rowErased = false;
  } else {
    OweLineEnd();
  }
}

void ConsoleWrite(std::string_view text) {
  if (text.empty()) return;
  PutOnRows(text);
  textOnLine = text.back() != '\n';
}

void ConsoleWriteNumber(std::int64_t n) {
  ConsoleWrite(std::to_string(n));
}

void ConsoleEndLine() {
  PutOnRows("\n");
  textOnLine = false;
}

// One write for the text and its line end.
void ConsoleWriteLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  PutOnRows(line);
  textOnLine = false;
}

void ConsoleBeginErrorLine() {
  if (textOnLine) ConsoleEndLine();
}

// The console's line is ended directly, not through Put: the console failing is no reason to
// lose the line, and the stop of a signal writes one of these as it begins. On a terminal the
// row the line will stand on is erased first, where standard error shares the terminal; after
// it the cursor stands on a row the console has not erased.
void WriteDiagnostic(std::string_view text) {
  std::string before = textOnLine || lineEndOwed ? "\n" : "";
  lineEndOwed = false;
  if (OnTerminal() && (textOnLine || !rowErased)) before += kEraseToEndOfRow;
  if (!before.empty()) currentSink.Get().Write(before);
  textOnLine = false;
  rowErased = false;
  std::string line = "rostram: ";
  line += ShownText(text);
  line += '\n';
  diagnosticSink.Get().Write(line);
}

void EndConsole() {
  if (!lineEndOwed) return;
  lineEndOwed = false;
  currentSink.Get().Write("\n");
}

}  // namespace rostram
