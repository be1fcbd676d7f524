// Outputs as a user names them, through the show and the song tool: "-" for standard output, a
// FIFO or a device written in place (never replaced by a file), a disk that is or becomes full
// (an error, and nothing left), and the temporary files a killed run left behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "support/run_command.h"

namespace {
const std::string kShow = std::string("SDL_AUDIODRIVER=dummy '") + VEXTAL_EXE + "'";

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string freshFolder() {
  std::string pattern = ::testing::TempDir() + "vextal-outputs-XXXXXX";
  return mkdtemp(pattern.data()) ? pattern + "/" : "";
}

std::set<std::string> filesIn(const std::string& dir) {
  std::string listing;
  runCommand("ls -A '" + dir + "'", &listing);
  std::set<std::string> names;
  for (std::size_t at = 0; at < listing.size();) {
    std::size_t end = listing.find('\n', at);
    if (end == std::string::npos) end = listing.size();
    if (end > at) names.insert(listing.substr(at, end - at));
    at = end + 1;
  }
  return names;
}

mode_t typeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

std::string replaced(std::string command, const std::string& target) {
  const std::size_t at = command.find("TARGET");
  return command.replace(at, 6, "'" + target + "'");
}

// Every writer of the show and the song tool; `streams`: it can write to a pipe.
struct Writer {
  const char* name;
  std::string command;  // TARGET is the output
  bool streams;
};
const std::vector<Writer> kWriters = {
    {"--render-audio", kShow + " --render-audio TARGET --start 1 --end 1.2", true},
    {"--say", kShow + " --say '!hEH_ !lOW_ ' --render-audio TARGET", true},
    {"--shot", kShow + " --size 64x48 --shot 1:TARGET", true},
    {"vextal-song compile",
     std::string("'") + VEXTAL_SONG_TOOL + "' compile '" + VEXTAL_SOURCE_DIR + "/song/vextal.song' -o TARGET", true},
    {"--video", kShow + " --size 64x48 --start 10 --end 10.2 --fps 10 --video TARGET", false},
};
}  // namespace

// Standard output and a FIFO get the very bytes a regular file gets; a device node (here one of
// /dev/full, which refuses every write) is written in place: the write fails with 1 and the
// node is still a device. Nothing else is left beside them.
TEST(OutputFiles, StreamsAndDevicesAreWrittenInPlaceWithTheBytesOfAFile) {
  const std::string dir = freshFolder();
  ASSERT_FALSE(dir.empty());
  const std::string fifo = dir + "fifo", device = dir + "full.mp4";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const bool haveDevice = mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;  // needs root
  std::string out;
  for (const Writer& w : kWriters) {
    const std::string file = dir + "file.mp4";
    if (w.streams) {
      ASSERT_EQ(runCommand(replaced(w.command, file) + " 2>&1", &out), 0) << w.name << ": " << out;
      const std::string bytes = readAll(file);
      ASSERT_FALSE(bytes.empty()) << w.name;
      EXPECT_EQ(runCommand(replaced(w.command, "-") + " 2>/dev/null >'" + dir + "stdout'"), 0) << w.name;
      EXPECT_TRUE(readAll(dir + "stdout") == bytes) << w.name << " to standard output";
      EXPECT_EQ(runCommand("timeout 60 cat '" + fifo + "' >'" + dir + "piped' & " + replaced(w.command, fifo) +
                           " 2>/dev/null; s=$?; wait; exit $s"),
                0)
          << w.name;
      EXPECT_TRUE(readAll(dir + "piped") == bytes) << w.name << " through a FIFO";
      EXPECT_EQ(typeOf(fifo), mode_t(S_IFIFO)) << w.name;
    }
    if (haveDevice) {
      EXPECT_EQ(runCommand(replaced(w.command, device) + " 2>&1", &out), 1) << w.name << ": " << out;
      EXPECT_EQ(typeOf(device), mode_t(S_IFCHR)) << w.name << " replaced the device node";
    }
    std::remove(file.c_str());
    std::remove((dir + "stdout").c_str());
    std::remove((dir + "piped").c_str());
    std::set<std::string> expected = {"fifo"};
    if (haveDevice) expected.insert("full.mp4");
    EXPECT_EQ(filesIn(dir), expected) << w.name;
  }
  runCommand("rm -rf '" + dir + "'");
  if (!haveDevice) GTEST_SKIP() << "device nodes need root: only standard output and the FIFO were checked";
}

// On a 1 MB tmpfs: a video that fills the disk (ffmpeg itself reports success over the cut file)
// and every writer on a disk already full fail with 1, leaving only the filler; so does a video
// whose soundtrack has no room in the temporary folder.
TEST(OutputFiles, AFullDiskFailsEveryWriterAndLeavesNothing) {
  if (geteuid() != 0 || runCommand("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "needs root for a tmpfs";
  const std::string dir = freshFolder();
  ASSERT_FALSE(dir.empty());
  const std::string disk = dir + "disk", outside = dir + "outside.mp4";
  ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
  std::string script = "mount -t tmpfs -o size=1m tmpfs '" + disk + "' && cd '" + disk + "' || exit 99\n";
  // About 20 KB stay free: too little for two seconds of video.
  script += "head -c 1028000 /dev/zero >filler\n";
  script += "env -u DISPLAY " + kShow +
            " --video vid.mp4 --start 10 --end 12 --size 320x240 >/dev/null 2>&1; echo \"filling video $?\"\n";
  script += "head -c 2000000 /dev/zero >>filler 2>/dev/null\n";
  for (const Writer& w : kWriters) {
    script += replaced(w.command, std::string("out.") + (w.streams ? "out" : "mp4")) + " >/dev/null 2>&1; echo \"" +
              w.name + " $?\"\n";
  }
  script += "TMPDIR='" + disk + "' " + kShow + " --size 64x48 --start 10 --end 10.5 --video '" + outside +
            "' >/dev/null 2>&1; echo \"soundtrack $?\"\n";
  script += "echo left: $(ls -A)\n";
  std::ofstream(dir + "script.sh") << script;
  std::string out;
  ASSERT_EQ(runCommand("unshare -m sh '" + dir + "script.sh'", &out), 0) << out;
  EXPECT_NE(out.find("filling video 1\n"), std::string::npos) << out;
  for (const Writer& w : kWriters) EXPECT_NE(out.find(std::string(w.name) + " 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("soundtrack 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("left: filler\n"), std::string::npos) << out;
  EXPECT_NE(typeOf(outside), mode_t(S_IFREG));
  runCommand("rm -rf '" + dir + "'");
}

// Temporary files carry their writer's process id. The next run writing the same name removes
// those whose process is gone (beside the output, and its soundtracks and ffmpeg logs in the
// temporary folder) and leaves those of a live process and every other file alone.
TEST(OutputFiles, TheNextRunRemovesTheTemporariesOfADeadRun) {
  const std::string dir = freshFolder(), tmp = freshFolder();
  ASSERT_FALSE(dir.empty());
  ASSERT_FALSE(tmp.empty());
  std::string deadPid;
  ASSERT_EQ(runCommand("sh -c 'echo $$'", &deadPid), 0);
  deadPid.pop_back();
  const std::string dead = deadPid, alive = std::to_string(getpid());
  const struct {
    std::string name;
    bool removed;
  } cases[] = {
      {dir + "v.wav.part" + dead, true},
      {dir + ".v.part" + dead + ".wav", true},
      {dir + "v.wav.part" + alive, false},
      {dir + "v.wav.partial", false},
      {dir + "w.wav.part" + dead, false},
      {tmp + "vextal-soundtrack-" + dead + "-a1B2c3.wav", true},
      {tmp + "vextal-ffmpeg-" + dead + "-a1B2c3.log", true},
      {tmp + "vextal-soundtrack-" + alive + "-a1B2c3.wav", false},
      {tmp + "vextal-soundtrack-" + dead + "-notes.txt", false},
  };
  for (const auto& c : cases) std::ofstream(c.name) << "x";
  std::string out;
  ASSERT_EQ(runCommand("TMPDIR='" + tmp + "' " + kShow + " --render-audio '" + dir + "v.wav' --end 0.1 2>&1", &out), 0)
      << out;
  for (const auto& c : cases) EXPECT_EQ(typeOf(c.name) == 0, c.removed) << c.name;
  runCommand("rm -rf '" + dir + "' '" + tmp + "'");
}
