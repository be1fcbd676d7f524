// Helper programs over the platform layer (the pipe that feeds ffmpeg its frames), with this test
// program itself as the child: run with VEXTAL_TEST_CHILD set, it plays the part named there
// before any test starts. Built and run on Linux and, under Wine, on Windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/quit_signal.h"

namespace {
// Bytes that no text mode changes, so the reader may take them from any stdin.
std::vector<char> pattern(std::size_t size) {
  std::vector<char> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = char('a' + (i * 7 + i / 4096) % 26);
  return bytes;
}
constexpr std::size_t kMoreThanAPipeHolds = std::size_t(16) << 20;

void setChildRole(const char* role) {
#ifdef _WIN32
  _putenv_s("VEXTAL_TEST_CHILD", role);
#else
  setenv("VEXTAL_TEST_CHILD", role, 1);
#endif
}

// Starts this program as a child in `role` (it prints nothing: its output stays ours).
struct Child {
  platform::ChildProcess process;
  explicit Child(const char* role) {
    std::string error;
    setChildRole(role);
    EXPECT_TRUE(platform::spawnWithInputPipe({platform::executablePath()}, "", &process, &error)) << error;
    setChildRole("");
  }
};

// The child's parts: "stuck" never reads its input; "quits" exits at once; "reader" reads its
// input to the end and exits 0 when it was the pattern, 3 when not.
[[maybe_unused]] const bool kRunAsChild = [] {
  const char* role = std::getenv("VEXTAL_TEST_CHILD");
  if (!role || !*role) return false;
  const std::string part = role;
  if (part == "stuck") std::this_thread::sleep_for(std::chrono::hours(1));
  if (part == "reader") {
    std::vector<char> got;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) got.insert(got.end(), buffer, buffer + n);
    std::exit(got == pattern(kMoreThanAPipeHolds) ? 0 : 3);
  }
  std::exit(0);
}();
}  // namespace

// What the child does with its input decides what the writes report: all of it arrives in order
// at a child that reads it, a child that has gone makes them fail (no hang, no crash) and its
// status still comes back.
TEST(ChildProcess, WritesReachAReaderAndFailOnceTheChildHasGone) {
  const std::vector<char> bytes = pattern(kMoreThanAPipeHolds);
  const struct {
    const char* role;
    bool written;
  } cases[] = {{"reader", true}, {"quits", false}};
  for (const auto& c : cases) {
    Child child(c.role);
    bool written = true;
    // Frame-sized pieces, as a video writes them; a child that has quit fails one of them.
    for (std::size_t at = 0; at < bytes.size() && written; at += 320 * 240 * 3)
      written = platform::writeToChild(child.process, bytes.data() + at, std::min<std::size_t>(320 * 240 * 3, bytes.size() - at));
    EXPECT_EQ(written, c.written) << c.role;
    EXPECT_EQ(platform::finishChild(child.process), 0) << c.role;
  }
}

// A quit while the child does not read: the write gives way instead of waiting on the child,
// and stopping the child ends it although it never reads. Last in this program: the quit stays
// raised.
TEST(ChildProcess, AQuitEndsAWriteTheChildDoesNotTake) {
  platform::catchQuitSignals();
  Child child("stuck");
  const int pid = child.process.pid;
  ASSERT_GT(pid, 0);
  const std::vector<char> bytes = pattern(kMoreThanAPipeHolds);
  std::thread quit([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the write is waiting by then
    std::raise(SIGTERM);
  });
  EXPECT_FALSE(platform::writeToChild(child.process, bytes.data(), bytes.size()));
  quit.join();
  EXPECT_EQ(platform::quitSignal(), SIGTERM);
  EXPECT_TRUE(platform::processAlive(pid)) << "the child went before it was stopped";
  platform::stopChild(child.process);
  EXPECT_FALSE(platform::processAlive(pid));
}
