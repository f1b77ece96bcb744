// One file of the catalogue, written into the directory the pages are built in. A failure to
// make or write it is a run-time error with the DOS code of the host's failure.
#pragma once

#include <string>
#include <string_view>

namespace rostram {

class PageFile {
 public:
  // Creates `name` (made of the program's own words and numbers, never of the BBS's text).
  explicit PageFile(std::string name);
  ~PageFile();
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  const std::string& Name() const { return name_; }
  // The text still to be written; append to it, then call Spill.
  std::string& Text() { return pending_; }
  void Add(std::string_view text) {
    pending_ += text;
    Spill();
  }
  // Writes the pending text once there is enough of it.
  void Spill();
  // Writes what is pending and closes the file.
  void Close();

 private:
  void WritePending();
  std::string name_;
  std::string pending_;
  int fd_ = -1;
};

}  // namespace rostram
