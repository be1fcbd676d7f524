// The song tool's command line through its executable: compile, dump and check, a source error
// with its position and nothing written, a cut image refused, unreadable inputs and failed outputs
// as errors. Drives the tool through the shell.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "support/run_command.h"

namespace {
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int runTool(const std::string& args, std::string* output) {
  std::string command = std::string("'") + VEXTAL_SONG_TOOL + "' " + args + " 2>&1";
  return runCommand(command, output);
}

TEST(SongTool, TheCommandLineCompilesDumpsAndChecks) {
  std::string dir = ::testing::TempDir() + "vextal_tool_" + std::to_string(::getpid());
  std::string out;
  ASSERT_EQ(runTool("", &out), 2);
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
  std::string song = std::string(VEXTAL_SOURCE_DIR) + "/song/vextal.song";
  ASSERT_EQ(runTool("compile '" + song + "' -o '" + dir + "/a.img'", &out), 0) << out;
  ASSERT_EQ(runTool("dump '" + dir + "/a.img' -o '" + dir + "/a.txt'", &out), 0) << out;
  ASSERT_EQ(runTool("compile '" + dir + "/a.txt' -o '" + dir + "/b.img'", &out), 0) << out;
  EXPECT_EQ(readText(dir + "/a.img"), readText(dir + "/b.img"));
  ASSERT_EQ(runTool("check '" + dir + "/a.img'", &out), 0) << out;
  EXPECT_NE(out.find("ok: "), std::string::npos) << out;
  std::ofstream(dir + "/bad.song") << "channel 0\n  on 1:1 60 100 7\nend\n";
  EXPECT_EQ(runTool("compile '" + dir + "/bad.song' -o '" + dir + "/bad.img'", &out), 1);
  EXPECT_NE(out.find("bad.song:2:17: too many words"), std::string::npos) << out;
  EXPECT_EQ(readText(dir + "/bad.img"), "");  // nothing written
  std::ofstream(dir + "/cut.img", std::ios::binary) << readText(dir + "/a.img").substr(0, 100);
  EXPECT_EQ(runTool("check '" + dir + "/cut.img'", &out), 1);
  EXPECT_NE(out.find("only"), std::string::npos) << out;
  EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

TEST(SongTool, InputsItCannotReadAndOutputsThatFailAreErrors) {
  // A directory or a missing file as input, and standard output on a full device: a message
  // and status 1, not an abort or a silent success.
  std::string dir = ::testing::TempDir() + "vextal_tool_in_" + std::to_string(::getpid());
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
  struct Case {
    std::string args, expected;
    bool fullStdout = false;
  } cases[] = {
      {"compile '" + dir + "' -o '" + dir + "/x.img'", "cannot read '" + dir + "': Is a directory"},
      {"check '" + dir + "'", "cannot read '" + dir + "': Is a directory"},
      {"dump /", "cannot read '/': Is a directory"},
      {"check '" + dir + "/missing.img'", "No such file or directory"},
      {"dump '" + dir + "/a.img'", "cannot write to standard output: No space left on device", true},
      {"check '" + dir + "/a.img'", "cannot write to standard output: No space left on device", true},
      // The C++ file cannot be written: it is named, and the image is not written either.
      {"compile '" + std::string(VEXTAL_SOURCE_DIR) + "/song/vextal.song' -o '" + dir + "/b.img' --cpp '" + dir +
           "/no-such-dir/b.cpp'",
       "cannot write '" + dir + "/no-such-dir/b.cpp'"},
  };
  std::string out;
  ASSERT_EQ(runTool("compile '" + std::string(VEXTAL_SOURCE_DIR) + "/song/vextal.song' -o '" + dir + "/a.img'", &out), 0)
      << out;
  for (const Case& c : cases) {
    const std::string command = std::string("'") + VEXTAL_SONG_TOOL + "' " + c.args + " 2>&1" + (c.fullStdout ? " >/dev/full" : "");
    EXPECT_EQ(runCommand(command, &out), 1) << c.args << ": " << out;
    EXPECT_NE(out.find(c.expected), std::string::npos) << c.args << ": " << out;
  }
  EXPECT_NE(runCommand("ls -A '" + dir + "' | grep -v '^a.img$'", &out), 0) << "left behind: " << out;
  EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

}  // namespace
