// Video frames from worker processes: the plan, the worker's loop and the parent's pool.
#include "shell/video_workers.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/events.h"
#include "platform/process.h"
#include "platform/window.h"
#include "scene/show_root.h"
#include "shell/show.h"
#include "shell/video_output.h"

namespace {
// Frames the workers may hold back for the parent, all together.
constexpr std::size_t kQueuedBytes = std::size_t(384) << 20;
// Show seconds between the frames a worker draws on its way to its first chunk.
constexpr double kWarmSeconds = 4.0;

int processorCount() {
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? int(n) : 1;
}

// The rasteriser threads the workers share: LP_NUM_THREADS when set, else every processor.
int rasteriserBudget() {
  const char* set = std::getenv("LP_NUM_THREADS");
  const int n = set ? std::atoi(set) : 0;
  return n > 0 ? n : processorCount();
}

float frameTime(const VideoRequest& request, long i) {
  return float(request.start + double(i) / double(request.fps));
}
}  // namespace

VideoWorkerPlan planVideoWorkers(int jobs, long frames) {
  VideoWorkerPlan plan;
  // Each worker's main thread is serial work; about three processors apiece keep both the main
  // threads and the rasteriser threads busy, and leave room for the encoder.
  int workers = jobs > 0 ? jobs : std::clamp(processorCount() / 3, 1, 6);
  const long chunks = (frames + plan.chunk - 1) / plan.chunk;
  plan.workers = int(std::max(1L, std::min(long(workers), chunks)));
  return plan;
}

int rasteriserThreadsPerWorker(int workers) { return std::max(1, rasteriserBudget() / std::max(1, workers)); }

int workerOfFrame(long frame, const VideoWorkerPlan& plan) { return int((frame / plan.chunk) % plan.workers); }

std::string workerPlanText(const VideoWorkerPlan& plan) {
  return std::to_string(plan.worker) + ":" + std::to_string(plan.workers) + ":" + std::to_string(plan.chunk);
}

bool parseWorkerPlan(const std::string& text, VideoWorkerPlan* plan) {
  int worker = 0, workers = 0, chunk = 0;
  char extra = 0;
  if (std::sscanf(text.c_str(), "%d:%d:%d%c", &worker, &workers, &chunk, &extra) != 3) return false;
  if (workers < 1 || worker < 0 || worker >= workers || chunk < 1) return false;
  plan->worker = worker;
  plan->workers = workers;
  plan->chunk = chunk;
  return true;
}

bool runVideoWorker(ShowState& state, const VideoRequest& request, const VideoWorkerPlan& plan, std::string* error) {
  const int w = state.window->clientWidth, h = state.window->clientHeight;
  const long frames = videoFrameCount(request.start, request.end, request.fps);
  long drawn = -1;  // the last frame this process drew
  // A frame drawn as the video's frame loop draws it: the picture is read back either way, so the
  // GL state the next frame meets is the same.
  auto draw = [&](long i) {
    const float t = frameTime(request, i);
    frameRender(state, &t);
    std::vector<std::uint8_t> pixels = readFrame(w, h);
    platform::swapBuffers();
    drawn = i;
    return pixels;
  };
  // Before its first chunk the worker draws a frame of the video every few seconds from the
  // start: a scene leaves GL state behind that later scenes meet (a continuous render shows, in
  // scene 4, the smoothed wires of a render that has drawn scene 3), so the worker passes through
  // every earlier scene as a continuous render does. Frames that depend on their history are
  // left out: drawn alone they would not be the continuous render's.
  const long firstChunk = long(plan.worker) * plan.chunk;
  const long warmStep = std::max(1L, long(kWarmSeconds * request.fps));
  for (long i = 0; i + 1 < firstChunk; i += warmStep) {
    const float t = frameTime(request, i);
    if (state.root->continuousFrom(t) >= t) draw(i);
  }
  for (long first = firstChunk; first < frames; first += long(plan.workers) * plan.chunk) {
    // The frames the chunk's first one depends on: the one before it, and back to where the
    // scenes say the picture has to be drawn continuously from.
    long from = first;
    if (first > 0 && drawn != first - 1) {
      const float since = state.root->continuousFrom(frameTime(request, first));
      from = first - 1;
      while (from > 0 && from - 1 > drawn && frameTime(request, from - 1) >= since) --from;
    }
    const long last = std::min(frames, first + plan.chunk);
    for (long i = std::max(from, drawn + 1); i < last; ++i) {
      std::vector<std::uint8_t> pixels = draw(i);
      if (i < first) continue;
      if (!platform::writeToStandardOutput(pixels.data(), pixels.size())) {
        if (error) *error = "the video's frames are no longer read";
        return false;
      }
      platform::Event event;
      while (platform::pollEvent(event)) {
        if (event.type == platform::EventType::Quit) {
          if (error) *error = "interrupted";
          return false;
        }
      }
    }
  }
  return true;
}

struct VideoWorkerPool::Worker {
  platform::ChildProcess child;
  std::thread reader;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::vector<std::uint8_t>> queue;
  std::size_t limit = 2;
  bool ended = false;
  bool stopping = false;
};

struct VideoWorkerPool::Spare {
  std::mutex mutex;
  std::vector<std::vector<std::uint8_t>> buffers;
  std::vector<std::uint8_t> take() {
    std::lock_guard<std::mutex> lock(mutex);
    if (buffers.empty()) return {};
    std::vector<std::uint8_t> b = std::move(buffers.back());
    buffers.pop_back();
    return b;
  }
};

VideoWorkerPool::VideoWorkerPool() : spare_(new Spare) {}

VideoWorkerPool::~VideoWorkerPool() {
  finish(true, nullptr);
  delete spare_;
}

bool VideoWorkerPool::start(const std::vector<std::string>& workerArguments, const VideoWorkerPlan& plan,
                            std::size_t frameBytes, std::string* error) {
  plan_ = plan;
  frameBytes_ = frameBytes;
  const std::string self = platform::executablePath();
  if (self.empty()) {
    if (error) *error = "cannot find this program's own file to start the render workers";
    return false;
  }
  const std::size_t limit =
      std::clamp<std::size_t>(kQueuedBytes / (std::size_t(plan.workers) * std::max<std::size_t>(1, frameBytes)), 2,
                              std::size_t(plan.chunk));
  const std::vector<std::string> environment = {"LP_NUM_THREADS=" +
                                                std::to_string(rasteriserThreadsPerWorker(plan.workers))};
  for (int k = 0; k < plan.workers; ++k) {
    VideoWorkerPlan own = plan;
    own.worker = k;
    std::vector<std::string> argv = {self};
    argv.insert(argv.end(), workerArguments.begin(), workerArguments.end());
    argv.push_back("--video-worker");
    argv.push_back(workerPlanText(own));
    auto* worker = new Worker;
    worker->limit = limit;
    if (!platform::spawnWithOutputPipe(argv, environment, &worker->child, error)) {
      delete worker;
      finish(true, nullptr);
      return false;
    }
    workers_.push_back(worker);
    Spare* spare = spare_;
    worker->reader = std::thread([worker, spare, frameBytes] {
      for (;;) {
        std::vector<std::uint8_t> pixels = spare->take();
        pixels.resize(frameBytes);
        const bool read = platform::readFromChild(worker->child, pixels.data(), pixels.size());
        std::unique_lock<std::mutex> lock(worker->mutex);
        if (!read) {
          worker->ended = true;
          worker->changed.notify_all();
          return;
        }
        worker->changed.wait(lock, [worker] { return worker->queue.size() < worker->limit || worker->stopping; });
        if (worker->stopping) return;
        worker->queue.push_back(std::move(pixels));
        worker->changed.notify_all();
      }
    });
  }
  return true;
}

bool VideoWorkerPool::frame(long i, std::vector<std::uint8_t>* pixels) {
  if (workers_.empty()) return false;
  Worker* worker = workers_[std::size_t(workerOfFrame(i, plan_))];
  std::unique_lock<std::mutex> lock(worker->mutex);
  worker->changed.wait(lock, [worker] { return !worker->queue.empty() || worker->ended; });
  if (worker->queue.empty()) return false;
  *pixels = std::move(worker->queue.front());
  worker->queue.pop_front();
  worker->changed.notify_all();
  return true;
}

void VideoWorkerPool::recycle(std::vector<std::uint8_t>&& pixels) {
  if (pixels.capacity() < frameBytes_) return;
  std::lock_guard<std::mutex> lock(spare_->mutex);
  if (spare_->buffers.size() < 2 * workers_.size()) spare_->buffers.push_back(std::move(pixels));
}

bool VideoWorkerPool::finish(bool stopEarly, std::string* error) {
  bool ok = true;
  for (Worker* worker : workers_) {
    if (stopEarly) platform::stopChild(worker->child);
    {
      std::lock_guard<std::mutex> lock(worker->mutex);
      if (stopEarly) worker->stopping = true;
    }
    worker->changed.notify_all();
  }
  for (Worker* worker : workers_) {
    if (worker->reader.joinable()) {
      if (!stopEarly) {
        // Every frame was taken: what is left to read is the end of the worker's output.
        std::unique_lock<std::mutex> lock(worker->mutex);
        worker->changed.wait(lock, [worker] { return worker->ended || !worker->queue.empty(); });
        if (!worker->queue.empty()) ok = false;
        worker->stopping = true;
        worker->changed.notify_all();
      }
      worker->reader.join();
    }
    const int status = platform::finishChild(worker->child);
    if (!stopEarly && status != 0) {
      ok = false;
      if (error) *error = "a render worker failed (exit " + std::to_string(status) + ")";
    }
    delete worker;
  }
  workers_.clear();
  return ok;
}
