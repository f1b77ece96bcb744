/*
 * Gathers bytes in memory and hands them in pieces to an unnamed file, which gets its name only
 * when published. A file is created, written to any number of times, then published or dropped.
 */
#include "catalogue/output_file.h"

#include "platform/stop.h"

namespace rostram {

namespace {

constexpr std::size_t kPiece = 256 * 1024;

}  // namespace

void CreateOutputFile(OutputFile& out, const std::string& target) {
  // Closes a file still open from earlier use before the reset below loses hold of it.
  DropOutput(out);
  out = OutputFile{};
  out.Target = target;
  PublishTarget place;
  Files().LookAtPublishTarget(target, Naming::kReplacesTarget, place);
  CheckIo(place.Verdict, "create", target);
  CheckIo(Files().CreateUnnamed(out.File, target, Naming::kReplacesTarget), "create", target);
}

void WriteOutput(OutputFile& out, std::string_view bytes) {
  out.Pending.append(bytes);
  if (out.Pending.size() >= kPiece) FlushOutput(out);
}

void FlushOutput(OutputFile& out) {
  if (out.Pending.empty()) return;
  std::size_t put = 0;
  CheckIo(Files().Write(out.File, out.Pending.data(), out.Pending.size(), put), "write",
          out.Target);
  out.Written += static_cast<std::int64_t>(put);
  out.Pending.clear();
}

void PublishOutput(OutputFile& out) {
  FlushOutput(out);
  // The commit comes before the name is given, so the name never stands for contents that are not
  // yet durable.
  CheckIo(Files().Commit(out.File), "commit", out.Target);
  CheckIo(Files().Publish(out.File, out.Target), "publish", out.Target);
  CheckIo(Files().Close(out.File), "close", out.Target);
}

void DropOutput(OutputFile& out) {
  out.Pending.clear();
  if (IsOpen(out.File)) Files().Close(out.File);
}

}  // namespace rostram
