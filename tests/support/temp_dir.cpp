/*
 * Gives a test a scratch directory, a working directory and environment variables that last as
 * long as an object does. The constructors change the outside state and keep what the destructors
 * need to undo it. The working directory and the environment belong to the whole process, so
 * nested objects have to end in the reverse order of their making.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "bbswriter/bbs_writer.h"
#include "platform/dos_names.h"

namespace rostram::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string root = ::testing::TempDir();
  if (root.empty()) root = "/tmp/";
  path_ = fs::absolute(test::MakeTempDirectory(root)).lexically_normal().string();
}

TempDir::~TempDir() {
  test::RemoveTree(path_);
}

std::string TempDir::File(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

void TempDir::Write(std::string_view name, std::string_view bytes) const {
  fs::path p(File(name));
  fs::create_directories(p.parent_path());
  test::WriteWholeFile(p.string(), bytes);
}

std::string TempDir::Read(std::string_view name) const {
  return test::ReadWholeFile(File(name));
}

bool TempDir::Exists(std::string_view name) const {
  std::error_code ignored;
  // symlink_status looks at the link itself, so a dangling link counts as existing.
  return fs::exists(fs::symlink_status(File(name), ignored));
}

void TempDir::MakeDirectory(std::string_view name) const {
  fs::create_directories(File(name));
}

// The program reads the current directory through one stream kept for a run, which never
// changes it; a test that changes it gives that stream back.
ScopedChdir::ScopedChdir(const std::string& directory) {
  previous_ = fs::current_path().string();
  fs::current_path(directory);
  EndDosNames();
}

ScopedChdir::~ScopedChdir() {
  std::error_code ignored;
  // The error_code form does not throw; an exception leaving a destructor would end the program.
  fs::current_path(previous_, ignored);
  EndDosNames();
}

ScopedEnv::ScopedEnv(const std::string& name, const char* value) : name_(name) {
  if (const char* old = getenv(name.c_str())) {
    had_ = true;
    // Copied, because the setenv or unsetenv below may invalidate the string getenv returned.
    old_ = old;
  }
  if (value != nullptr) {
    setenv(name.c_str(), value, 1);
  } else {
    unsetenv(name.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

}  // namespace rostram::test
