// A fresh directory for one test, removed with everything in it at the end.
#pragma once

#include <string>
#include <string_view>

namespace rostram::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory's absolute host path (no slash at the end).
  const std::string& Path() const { return path_; }
  // The host path of `name` inside it (name may hold slashes).
  std::string File(std::string_view name) const;

  // The whole file `name` inside it, through the fixture's reader and writer; Write makes the
  // parent directories of `name` as needed.
  void Write(std::string_view name, std::string_view bytes) const;
  std::string Read(std::string_view name) const;
  bool Exists(std::string_view name) const;
  void MakeDirectory(std::string_view name) const;

 private:
  std::string path_;
};

// Makes `directory` the current directory while it lives, then goes back.
class ScopedChdir {
 public:
  explicit ScopedChdir(const std::string& directory);
  explicit ScopedChdir(const TempDir& dir) : ScopedChdir(dir.Path()) {}
  ~ScopedChdir();
  ScopedChdir(const ScopedChdir&) = delete;
  ScopedChdir& operator=(const ScopedChdir&) = delete;

 private:
  std::string previous_;
};

// Sets an environment variable while it lives, then puts the old value (or its absence) back.
class ScopedEnv {
 public:
  ScopedEnv(const std::string& name, const char* value);  // nullptr: unset
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

}  // namespace rostram::test
