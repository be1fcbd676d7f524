// Piping rendered frames into ffmpeg, writing to a temporary name renamed on success.
#include "shell/video_output.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/output_file.h"
#include "platform/events.h"
#include "platform/process.h"
#include "platform/quit_signal.h"
#include "platform/window.h"
#include "shell/progress.h"
#include "shell/show.h"
#include "shell/temporary_files.h"
#include "shell/video_workers.h"

long videoFrameCount(double start, double end, int fps) {
  if (!(end > start) || fps <= 0) return 0;
  return long(std::llround((end - start) * fps));
}

namespace {
std::string extensionOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot);
}

// "file:" keeps ffmpeg from reading a name as a URL or an option.
std::string asFileUrl(const std::string& path) { return "file:" + path; }

// ": " and the last line of a log, or nothing when it is empty.
std::string lastLineOf(const std::string& path) {
  std::string last;
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, f)) last = line;
    std::fclose(f);
    while (!last.empty() && (last.back() == '\n' || last.back() == '\r')) last.pop_back();
  }
  return last.empty() ? "" : ": " + last;
}

// Video packets in a finished file as ffprobe counts them (0 when it cannot read the file), or
// -1 when ffprobe cannot be run. `scratch` takes ffprobe's output.
long countVideoPackets(const std::string& path, const std::string& scratch) {
  platform::ChildProcess probe;
  if (!platform::spawnWithInputPipe({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets",
                                     "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0",
                                     asFileUrl(path)},
                                    scratch, &probe, nullptr))
    return -1;
  const int status = platform::finishChild(probe);
  long count = 0;
  if (FILE* f = std::fopen(scratch.c_str(), "r")) {
    if (status != 0 || std::fscanf(f, "%ld", &count) != 1) count = 0;
    std::fclose(f);
  }
  return count;
}
}  // namespace

bool renderVideo(ShowState& state, const VideoRequest& request, std::string* error, VideoWorkerPool* workers) {
  const int w = state.window->clientWidth, h = state.window->clientHeight;
  const long frames = videoFrameCount(request.start, request.end, request.fps);
  if (frames <= 0) {
    if (error) *error = "the video span is empty (--end must be after --start)";
    return false;
  }
  std::string ext = extensionOf(request.path);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  bool webm = ext == ".webm";
  // A device or FIFO is handed to ffmpeg as it is; anything else is written under a temporary
  // name. ffmpeg's messages go to a log in the temporary folder.
  const bool inPlace = core::outputKindOf(request.path) != core::OutputKind::Replaced;
  removeStaleTemporaries(request.path);
  const std::string temp = inPlace ? request.path : hiddenTemporaryPathFor(request.path);
  std::string log;
  if (!platform::makeTemporaryFile(temporaryStem("ffmpeg"), ".log", &log, error)) return false;
  std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                   "-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
                                   std::to_string(w) + "x" + std::to_string(h), "-r",
                                   std::to_string(request.fps), "-i", "pipe:0"};
  if (!request.audioPath.empty()) {
    args.insert(args.end(), {"-i", asFileUrl(request.audioPath)});
  }
  args.insert(args.end(), {"-map", "0:v"});
  if (!request.audioPath.empty()) args.insert(args.end(), {"-map", "1:a"});
  args.insert(args.end(), {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-pix_fmt", "yuv420p"});
  if (webm)
    args.insert(args.end(), {"-c:v", "libvpx-vp9", "-b:v", "0", "-crf", "32", "-row-mt", "1"});
  else
    // veryfast at CRF 18: half the encoder's time of "fast" for a picture as clean (about 4 Mbit/s
    // at 1280 x 720, 30 fps; 49 dB PSNR against the rendered frames).
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18"});
  if (!request.audioPath.empty()) {
    if (webm)
      args.insert(args.end(), {"-c:a", "libopus", "-b:a", "160k"});
    else
      args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k"});
  }
  if (ext == ".mp4" || ext == ".mov" || ext == ".m4v") args.insert(args.end(), {"-movflags", "+faststart"});
  args.push_back(asFileUrl(temp));

  // Nothing of ours stays behind, whichever way this ends.
  struct Leftovers {
    std::string temp, log;
    ~Leftovers() {
      if (!temp.empty()) std::remove(temp.c_str());
      std::remove(log.c_str());
    }
  } leftovers{inPlace ? "" : temp, log};
  if (!inPlace) {
    if (FILE* probe = std::fopen(temp.c_str(), "wb")) {
      std::fclose(probe);
    } else {
      if (error) *error = "cannot write '" + request.path + "': " + std::strerror(errno);
      return false;
    }
  }
  platform::ChildProcess child;
  if (!platform::spawnWithInputPipe(args, log, &child, error)) return false;
  Progress progress(frames, "frames");
  bool written = true;
  bool interrupted = false;
  bool workersFailed = false;
  std::vector<std::uint8_t> pixels;
  for (long i = 0; i < frames && written && !interrupted; ++i) {
    if (workers) {
      if (!workers->frame(i, &pixels)) {
        workersFailed = true;
        break;
      }
    } else {
      float t = float(request.start + double(i) / double(request.fps));
      frameRender(state, &t);
      pixels = readFrame(w, h);
      platform::swapBuffers();
    }
    written = platform::writeToChild(child, pixels.data(), pixels.size());
    if (workers) workers->recycle(std::move(pixels));
    progress.update(i + 1);
    // Ctrl-C or a termination signal (or a quit message): stop and keep nothing.
    platform::Event event;
    while (platform::pollEvent(event))
      if (event.type == platform::EventType::Quit) interrupted = true;
    if (platform::quitSignal() != 0) interrupted = true;
  }
  progress.finish();
  std::string workerProblem;
  if (workers && !workers->finish(workersFailed || interrupted || !written, &workerProblem)) workersFailed = true;
  if (workersFailed && !interrupted) {
    // Closing ffmpeg's input early still makes a file: it is not the video asked for.
    platform::stopChild(child);
    if (error) *error = (workerProblem.empty() ? std::string("a render worker stopped early") : workerProblem) +
                        ": no video written to '" + request.path + "'";
    return false;
  }
  if (interrupted) {
    platform::stopChild(child);
    if (error) *error = "interrupted: no video written to '" + request.path + "'";
    return false;
  }
  const int status = platform::finishChild(child);
  if (!written || status != 0) {
    if (error)
      *error = "ffmpeg could not write '" + request.path + "'" + lastLineOf(log) +
               (status > 0 ? " (exit " + std::to_string(status) + ")" : "");
    return false;
  }
  // ffmpeg can report success over a file cut short (a disk that filled up): a finished file
  // holds every frame.
  if (!inPlace) {
    const long found = countVideoPackets(temp, log);
    if (found >= 0 && found != frames) {
      if (error)
        *error = "ffmpeg could not write '" + request.path + "': the finished file holds " +
                 std::to_string(found) + " of " + std::to_string(frames) + " frames (is the disk full?)";
      return false;
    }
    std::string why;
    if (!platform::replaceFile(temp, request.path, &why)) {
      if (error) *error = "cannot write '" + request.path + "': " + why;
      return false;
    }
    leftovers.temp.clear();
  }
  return true;
}
