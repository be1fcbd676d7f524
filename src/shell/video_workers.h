// A video's frames rendered by several worker processes (this executable again, each with its
// share of the rasteriser threads) and handed back in order. The frames are cut into chunks dealt
// round the workers; before a chunk a worker draws the frames its first one depends on (the
// frame before, for the motion blur's spread, and whatever the scenes ask for through
// Node::continuousFrom), so every frame comes out as in one continuous render.
// The parent's side runs on the main thread with one reader thread per worker.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ShowState;
struct VideoRequest;

// How the frames are dealt: chunk c (frames c x chunk ..) goes to worker c mod workers.
struct VideoWorkerPlan {
  int workers = 1;
  int chunk = 24;
  int worker = 0;  // in a worker process: which one it is
};

// Worker processes for `jobs` (0: by the processor count) and the rasteriser threads each gets.
VideoWorkerPlan planVideoWorkers(int jobs, long frames);
int rasteriserThreadsPerWorker(int workers);
// The worker of frame i.
int workerOfFrame(long frame, const VideoWorkerPlan& plan);
// "worker:workers:chunk" for the hidden worker option, and back; false on bad text.
std::string workerPlanText(const VideoWorkerPlan& plan);
bool parseWorkerPlan(const std::string& text, VideoWorkerPlan* plan);

// In a worker process: renders this worker's frames of the request in order, each as RGB rows
// top first on stdout. False (with *error) when the parent went away or a quit arrived.
bool runVideoWorker(ShowState& state, const VideoRequest& request, const VideoWorkerPlan& plan, std::string* error);

// The parent's side: starts the workers (this executable with `workerArguments` plus the plan)
// and returns the frames in order.
class VideoWorkerPool {
 public:
  VideoWorkerPool();
  ~VideoWorkerPool();
  VideoWorkerPool(const VideoWorkerPool&) = delete;
  VideoWorkerPool& operator=(const VideoWorkerPool&) = delete;

  bool start(const std::vector<std::string>& workerArguments, const VideoWorkerPlan& plan, std::size_t frameBytes,
             std::string* error);
  // Frame i's pixels (frames must be asked for in order); false when its worker ended early.
  bool frame(long i, std::vector<std::uint8_t>* pixels);
  // Gives a frame's buffer back for reuse.
  void recycle(std::vector<std::uint8_t>&& pixels);
  // Stops the workers (early, on failure) or waits for them; false when one failed.
  bool finish(bool stopEarly, std::string* error);

 private:
  struct Worker;
  struct Spare;
  std::vector<Worker*> workers_;
  Spare* spare_ = nullptr;  // frame buffers given back, for the readers to fill again
  VideoWorkerPlan plan_;
  std::size_t frameBytes_ = 0;
};
