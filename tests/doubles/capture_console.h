// A console that keeps what the program writes, for tests.
//
// It installs itself as the console sink (and starts the console afresh) when made, and puts
// standard output back when destroyed.
#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"

namespace rostram::test {

class CaptureConsole : public ConsoleSink {
 public:
  explicit CaptureConsole(bool terminal = false);
  ~CaptureConsole() override;
  CaptureConsole(const CaptureConsole&) = delete;
  CaptureConsole& operator=(const CaptureConsole&) = delete;

  bool Write(std::string_view bytes) override;
  bool IsTerminal() override { return terminal_; }
  int LastError() override { return failCode_; }

  const std::string& Text() const { return text_; }
  int Writes() const { return writes_; }  // the writes that reached it
  void Clear() { text_.clear(); }
  void SetTerminal(bool on) { terminal_ = on; }
  // From now on every write fails with this DOS code (0: writes succeed again).
  void FailWrites(int code) { failCode_ = code; }

 private:
  std::string text_;
  int writes_ = 0;
  bool terminal_;
  int failCode_ = 0;
};

}  // namespace rostram::test
