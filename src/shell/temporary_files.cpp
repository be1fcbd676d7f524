// Temporary names with the process id, and the removal of stale ones.
#include "shell/temporary_files.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/process.h"
#include "platform/standard_output.h"

namespace {
namespace fs = std::filesystem;

// Splits "dir/stem.ext" into "dir/", "stem" and ".ext" (an extension only after the last slash).
void splitPath(const std::string& path, std::string* dir, std::string* stem, std::string* ext) {
  // "out/clip.tar.gz" splits into "out/", "clip.tar" and ".gz"; ".hidden" has its only dot in
  // front and is all stem.
  const std::size_t slash = path.find_last_of('/');
  *dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  *ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  *stem = name.substr(0, name.size() - ext->size());
}

// When `name` is `prefix` + digits + `suffix`, the digits as a process id; else 0.
int processIdIn(const std::string& name, const std::string& prefix, const std::string& suffix) {
  // The length test demands at least one character between prefix and suffix, so the two can never
  // overlap.
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return 0;
  const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  // Nine digits at most keep the value within an int: 999999999 fits, while ten digits could
  // overflow atoi.
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::atoi(digits.c_str());
}

// An id of 0 means the name did not match. Our own id is excluded so that this run's files stay.
bool stale(int pid) { return pid > 0 && pid != platform::processId() && !platform::processAlive(pid); }

void removeIfStale(const fs::directory_entry& entry, int pid) {
  // The error code overloads do not throw, so a file that vanishes meanwhile or cannot be removed
  // is passed over.
  std::error_code ec;
  if (stale(pid) && entry.is_regular_file(ec)) fs::remove(entry.path(), ec);
}
}  // namespace

std::string temporaryPathFor(const std::string& path) { return path + ".part" + std::to_string(platform::processId()); }

std::string hiddenTemporaryPathFor(const std::string& path) {
  std::string dir, stem, ext;
  splitPath(path, &dir, &stem, &ext);
  return dir + "." + stem + ".part" + std::to_string(platform::processId()) + ext;
}

std::string temporaryStem(const std::string& what) {
  // The closing dash marks where the process id ends, which the clean-up relies on.
  return "vextal-" + what + "-" + std::to_string(platform::processId()) + "-";
}

void removeStaleTemporaries(const std::string& path) {
  std::string dir, stem, ext;
  splitPath(path, &dir, &stem, &ext);
  const std::string name = stem + ext;
  std::error_code ec;
  // A folder that cannot be opened yields the end iterator, so the loop does nothing.
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.empty() ? "." : dir, ec)) {
    const std::string file = entry.path().filename().string();
    // For "clip.mp4" this matches "clip.mp4.part1234", and the second try matches
    // ".clip.part1234.mp4".
    int pid = processIdIn(file, name + ".part", "");
    if (!pid) pid = processIdIn(file, "." + stem + ".part", ext);
    removeIfStale(entry, pid);
  }
  const std::string folder = platform::temporaryFolder();
  if (folder.empty()) return;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    const std::string file = entry.path().filename().string();
    for (const char* kind : {"soundtrack", "ffmpeg"}) {
      // "vextal-KIND-PID-" + six characters + the extension
      const std::string prefix = std::string("vextal-") + kind + "-", suffix = kind[0] == 's' ? ".wav" : ".log";
      // In "vextal-ffmpeg-1234-abcdef.log" the prefix takes 14 characters and the dash is at 18,
      // so the size must be 18 + 1 + 6 + 4 = 29.
      const std::size_t dash = file.find('-', prefix.size());
      if (file.compare(0, prefix.size(), prefix) != 0 || dash == std::string::npos ||
          file.size() != dash + 1 + 6 + suffix.size() ||
          file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
        continue;
      // Cut just after the dash, the name becomes "vextal-ffmpeg-1234-", and that dash serves as
      // the suffix.
      removeIfStale(entry, processIdIn(file.substr(0, dash + 1), prefix, "-"));
    }
  }
}

bool openOutputFile(core::OutputFile& out, const std::string& path, std::string* error) {
  switch (core::outputKindOf(path)) {
    case core::OutputKind::Replaced:
      // Only a replaced file has temporaries beside it to clear.
      removeStaleTemporaries(path);
      break;
    case core::OutputKind::StandardOutput:
      platform::useBinaryStandardOutput();
      break;
    case core::OutputKind::InPlace:
      break;
  }
  return out.open(path, temporaryPathFor(path), error);
}
