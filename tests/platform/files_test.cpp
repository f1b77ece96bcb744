#include "platform/files.h"

#include <gtest/gtest.h>

#include "doubles/temp_dir.h"

namespace rostram {
namespace {

TEST(PosixFiles, CreateWriteReadBack) {
  test::TempDir dir;
  DosFile f;
  f.Name = dir.File("a.dat");
  ASSERT_EQ(Files().Create(f), kDosOk);
  std::size_t put = 0;
  ASSERT_EQ(Files().Write(f, "hello", 5, put), kDosOk);
  ASSERT_EQ(Files().Seek(f, 1), kDosOk);
  char buf[8] = {};
  std::size_t got = 0;
  EXPECT_EQ(Files().Read(f, buf, 8, got), kShortRead);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(std::string(buf, got), "ello");
  EXPECT_EQ(Files().Close(f), kDosOk);
}

}  // namespace
}  // namespace rostram
