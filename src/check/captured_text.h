// Console text kept instead of shown: a setup check runs the program's own code, whose console
// lines and diagnostics it tells in findings of its own.
#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"

namespace rostram {

class CapturedText : public ConsoleSink {
 public:
  bool Write(std::string_view bytes) override {
    text_ += bytes;
    return true;
  }
  bool IsTerminal() override { return false; }

  const std::string& Text() const { return text_; }
  // The last line that holds text, without its line end.
  std::string LastLine() const;
  void Clear() { text_.clear(); }

 private:
  std::string text_;
};

}  // namespace rostram
