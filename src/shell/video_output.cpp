// Piping rendered frames into ffmpeg, writing to a temporary name renamed on success.
#include "shell/video_output.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/events.h"
#include "platform/process.h"
#include "platform/window.h"
#include "shell/progress.h"
#include "shell/show.h"
#include "shell/video_workers.h"

// Turns a span of show time into a video by piping raw RGB frames to an ffmpeg child. renderVideo
// counts the frames, builds the arguments, checks that the hidden temporary file can be written,
// starts the child and sends the frames in order, drawn here or taken from the worker pool. The
// child has to be finished before its exit status and log are read. Only a complete run with exit
// status 0 is renamed to the final name; failures after the temporary file exists remove it.
long videoFrameCount(double start, double end, int fps) {
  // Written as a negation so that a NaN bound gives 0 frames too.
  if (!(end > start) || fps <= 0) return 0;
  // Rounded, not truncated: 0.29 s at 100 fps comes to just under 29 in doubles and would lose a
  // frame.
  return long(std::llround((end - start) * fps));
}

namespace {
std::string extensionOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  std::size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: "shots.v2/clip" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot);
}

// Beside the final file, hidden, same extension (ffmpeg picks the container from it).
std::string temporaryPathFor(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string ext = extensionOf(path);
  std::string stem = name.substr(0, name.size() - ext.size());
  // "out/clip.mp4" becomes "out/.clip.part.mp4".
  return dir + "." + stem + ".part" + ext;
}

// "file:" keeps ffmpeg from reading a name as a URL or an option.
std::string asFileUrl(const std::string& path) { return "file:" + path; }
}  // namespace

bool renderVideo(ShowState& state, const VideoRequest& request, std::string* error, VideoWorkerPool* workers) {
  const int w = state.window->clientWidth, h = state.window->clientHeight;
  const long frames = videoFrameCount(request.start, request.end, request.fps);
  if (frames <= 0) {
    if (error) *error = "the video span is empty (--end must be after --start)";
    return false;
  }
  std::string ext = extensionOf(request.path);
  // Only this copy is lowered, for the comparisons below; the file keeps its spelling. The cast
  // matters because tolower is undefined for negative values.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  bool webm = ext == ".webm";
  std::string temp = temporaryPathFor(request.path);
  std::string log = temp + ".log";
  // Raw video carries no header, so format, size and rate must be given ahead of its "-i". "-y" is
  // needed because the probe below has already created the output file.
  std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                   "-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
                                   std::to_string(w) + "x" + std::to_string(h), "-r",
                                   std::to_string(request.fps), "-i", "pipe:0"};
  if (!request.audioPath.empty()) {
    args.insert(args.end(), {"-i", asFileUrl(request.audioPath)});
  }
  args.insert(args.end(), {"-map", "0:v"});
  // Inputs are numbered in the order given: the pipe is 0 and the soundtrack 1.
  if (!request.audioPath.empty()) args.insert(args.end(), {"-map", "1:a"});
  // yuv420p halves the colour planes both ways and x264 refuses odd sizes, so 853 x 479 is padded
  // to 854 x 480.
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
  // Moves the index to the front of the file so that playback can start before all of it has
  // arrived.
  if (ext == ".mp4" || ext == ".mov" || ext == ".m4v") args.insert(args.end(), {"-movflags", "+faststart"});
  // Comes last because ffmpeg applies options to the file named after them.
  args.push_back(asFileUrl(temp));

  // Finds an unwritable folder before a child is started, while errno still tells why.
  if (FILE* probe = std::fopen(temp.c_str(), "wb")) {
    std::fclose(probe);
  } else {
    if (error) *error = "cannot write " + request.path + ": " + std::strerror(errno);
    return false;
  }
  platform::ChildProcess child;
  if (!platform::spawnWithInputPipe(args, log, &child, error)) {
    std::remove(temp.c_str());
    return false;
  }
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
      // Worked out from the index each time, so rounding errors do not add up over a long video.
      float t = float(request.start + double(i) / double(request.fps));
      frameRender(state, &t);
      pixels = readFrame(w, h);
      platform::swapBuffers();
    }
    // A failed write ends the loop; the reason is read from ffmpeg's log once the child has
    // finished.
    written = platform::writeToChild(child, pixels.data(), pixels.size());
    // Hands the buffer back to the pool; the next frame() call fills pixels again.
    if (workers) workers->recycle(std::move(pixels));
    progress.update(i + 1);
    // Ctrl-C or a termination signal arrives as a quit message: stop and keep nothing.
    platform::Event event;
    while (platform::pollEvent(event))
      if (event.type == platform::EventType::Quit) interrupted = true;
  }
  progress.finish();
  std::string workerProblem;
  // Runs after a full set of frames too, and a problem reported only now still fails the video.
  // The flag is true whenever the loop stopped early.
  if (workers && !workers->finish(workersFailed || interrupted || !written, &workerProblem)) workersFailed = true;
  if (workersFailed) {
    // Closing ffmpeg's input early still makes a file: it is not the video asked for.
    platform::stopChild(child);
    platform::finishChild(child);
    if (error) *error = (workerProblem.empty() ? std::string("a render worker stopped early") : workerProblem) +
                        ": no video written to " + request.path;
    std::remove(temp.c_str());
    std::remove(log.c_str());
    return false;
  }
  // Waited for before the interruption is handled, so the files are removed only after the child
  // is done with them.
  int status = platform::finishChild(child);
  if (interrupted) {
    if (error) *error = "interrupted: no video written to " + request.path;
    std::remove(temp.c_str());
    std::remove(log.c_str());
    return false;
  }
  if (!written || status != 0) {
    std::string why;
    // Each line overwrites the one before, so the log's last line becomes the explanation.
    if (FILE* f = std::fopen(log.c_str(), "r")) {
      char line[512];
      while (std::fgets(line, sizeof line, f)) why = line;
      std::fclose(f);
      while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
    }
    if (error)
      *error = "ffmpeg could not write " + request.path + (why.empty() ? "" : ": " + why) +
               (status > 0 ? " (exit " + std::to_string(status) + ")" : "");
    std::remove(temp.c_str());
    std::remove(log.c_str());
    return false;
  }
  std::remove(log.c_str());
  std::string why;
  if (!platform::replaceFile(temp, request.path, &why)) {
    if (error) *error = "cannot write " + request.path + ": " + why;
    std::remove(temp.c_str());
    return false;
  }
  return true;
}
