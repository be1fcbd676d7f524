// vextal-song: the song tool. `compile SRC -o IMG [--cpp FILE.cpp]` builds a song image from a
// song source (and optionally the C++ file that embeds it), `dump IMG [-o SRC]` writes an image
// back as source, `check IMG` checks an image, `--help` prints the usage. The source format is described in
// song/README.md.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/output_file.h"
#include "music/song_image.h"
#include "platform/process.h"
#include "platform/standard_output.h"
#include "song_source.h"

namespace {
// The usage text: on stderr with status 2 after a usage error, on stdout with status 0 for --help.
int usage(std::FILE* to = stderr, int status = 2) {
  std::fprintf(to,
               "usage: vextal-song compile SRC -o IMG [--cpp FILE.cpp]\n"
               "       vextal-song dump IMG [-o SRC]\n"
               "       vextal-song check IMG\n"
               "       vextal-song --help\n"
               "(-o is also --output)\n");
  return status;
}

// Reads the whole file; false with the system's reason (a directory reads as "Is a directory").
bool readFile(const std::string& path, std::string* out, std::string* why) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) {
    *why = std::strerror(errno);
    return false;
  }
  char block[65536];
  std::size_t n = 0;
  while ((n = std::fread(block, 1, sizeof block, in)) > 0) out->append(block, n);
  const int failure = std::ferror(in) ? errno : 0;
  std::fclose(in);
  if (failure != 0) *why = std::strerror(failure);
  return failure == 0;
}

// Flushes standard output; false (with a message) when what was written there did not arrive.
bool stdoutWritten() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  std::fprintf(stderr, "vextal-song: cannot write to standard output: %s\n", std::strerror(errno));
  return false;
}

// Writes each (path, bytes) pair, or none of them: "-" is standard output and a device or FIFO
// is written in place; a regular file is written through a temporary name, and the files are
// renamed over their names only once every one of them was written, so a failure leaves nothing
// half-written (and no image without its C++ file). False with "cannot write 'PATH': reason".
bool writeFiles(const std::vector<std::pair<std::string, std::string>>& files, std::string* error) {
  std::vector<std::unique_ptr<core::OutputFile>> outs;
  for (const auto& [path, bytes] : files) {
    outs.push_back(std::make_unique<core::OutputFile>(&platform::replaceFile));  // replaces on Windows too
    if (core::outputKindOf(path) == core::OutputKind::StandardOutput) platform::useBinaryStandardOutput();
    if (!outs.back()->open(path, path + ".tmp", error) || !outs.back()->write(bytes.data(), bytes.size(), error))
      return false;
  }
  for (auto& out : outs)
    if (!out->commit(error)) return false;
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  std::string command = args[0];
  if (command == "--help") return usage(stdout, 0);
  std::string input, output, cpp;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if ((args[i] == "-o" || args[i] == "--output") && i + 1 < args.size()) {
      output = args[++i];
    } else if (args[i] == "--cpp" && i + 1 < args.size()) {
      cpp = args[++i];
    } else if (!args[i].empty() && args[i][0] == '-') {
      std::fprintf(stderr, "vextal-song: unknown option '%s'\n", args[i].c_str());
      return usage();
    } else if (input.empty()) {
      input = args[i];
    } else {
      return usage();
    }
  }
  if (input.empty()) return usage();
  std::string bytes, why;
  if (!readFile(input, &bytes, &why)) {
    std::fprintf(stderr, "vextal-song: cannot read '%s': %s\n", input.c_str(), why.c_str());
    return 1;
  }
  if (command == "compile") {
    if (output.empty()) return usage();
    std::vector<std::uint8_t> image;
    std::string error = compileSongSource(bytes, input, &image);
    if (!error.empty()) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    std::vector<std::pair<std::string, std::string>> files = {{output, std::string(image.begin(), image.end())}};
    if (!cpp.empty()) files.emplace_back(cpp, embedSongImage(image));
    if (!writeFiles(files, &error)) {
      std::fprintf(stderr, "vextal-song: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (command == "dump") {
    std::string text;
    std::string error = dumpSongImage(data, bytes.size(), &text);
    if (!error.empty()) {
      std::fprintf(stderr, "vextal-song: %s: %s\n", input.c_str(), error.c_str());
      return 1;
    }
    if (output.empty()) {
      std::fwrite(text.data(), 1, text.size(), stdout);
      if (!stdoutWritten()) return 1;
    } else if (!writeFiles({{output, text}}, &error)) {
      std::fprintf(stderr, "vextal-song: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (command == "check") {
    SongImage image;
    std::string error;
    if (!parseSongImage(data, bytes.size(), &image, &error)) {
      std::fprintf(stderr, "vextal-song: %s: %s\n", input.c_str(), error.c_str());
      return 1;
    }
    int used = 0;
    for (const SongChannel& c : image.channels) used += c.used ? 1 : 0;
    std::printf("%s: ok: %zu bytes, %u ticks per quarter, length %u ticks, %u tempo events, %d channels used, "
                "%u bytes of patches, %u speech texts\n",
                input.c_str(), bytes.size(), image.ticksPerQuarter, image.lengthTicks, image.tempo.count, used,
                image.patchBankSize, image.textCount);
    return stdoutWritten() ? 0 : 1;
  }
  return usage();
}
