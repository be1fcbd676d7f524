// The audio output stream over the platform's looping-buffer device: feeder thread, conversion,
// play position. All ring distances are (a - b) & 0xFFFF in unsigned arithmetic; the byte total
// wraps as an unsigned count.
#include "audio/audio_stream.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "audio/pcm.h"
#include "platform/thread_priority.h"

namespace {

constexpr std::uint32_t kRingMask = kStreamBufferBytes - 1;
constexpr std::uint32_t kUnitBytes = 32;  // eight frames

struct AudioStream {
  RenderCallback callback = nullptr;
  void* context = nullptr;
  RenderCallback tap = nullptr;
  void* tapContext = nullptr;
  float scale = kSampleScale;
  std::uint32_t playCursor = 0;
  std::uint32_t writePos = 0;       // ring offset up to which the buffer is filled; multiple of 32
  std::uint64_t writtenAbs = 0;     // the same as bytes since the open (for underrun detection)
  std::uint32_t queryCursor = 0;
  std::uint32_t totalBytes = 0;     // bytes handed to the device since the open, minus 65 536
  std::uint32_t lastPosition = 0;
  AudioStats stats;
  bool open = false;
};

AudioStream stream;
std::mutex streamLock;
std::atomic<bool> quit{false};
std::mutex wakeLock;
std::condition_variable wake;
std::thread feeder;
float mixBuffer[kStreamBufferBytes / 2];  // 16 384 stereo frames

// A process that ends with the stream open still stops and joins the feeder before the thread
// object goes away (a joinable std::thread would end the process in its destructor).
struct CloseAtExit {
  ~CloseAtExit();
} closeAtExit;

void feederMain() {
  platform::raiseThreadPriority();
  std::unique_lock<std::mutex> guard(wakeLock);
  while (!quit.load(std::memory_order_acquire)) {
    wake.wait_for(guard, std::chrono::milliseconds(kFeederPeriodMs),
                  [] { return quit.load(std::memory_order_acquire); });
    if (quit.load(std::memory_order_acquire)) break;
    guard.unlock();
    runFeederCycle();
    guard.lock();
  }
}

}  // namespace

CloseAtExit::~CloseAtExit() { closeAudio(); }

bool openAudio(RenderCallback callback, void* context, const AudioOpenConfig& config, std::string* error) {
  closeAudio();
  std::lock_guard<std::mutex> guard(streamLock);
  stream = AudioStream();
  stream.callback = callback;
  stream.context = context;
  stream.tap = config.tap;
  stream.tapContext = config.tapContext;
  if (!platform::openAudioDevice(config.device, error)) return false;
  stream.totalBytes = std::uint32_t(0) - kStreamBufferBytes;
  stream.lastPosition = stream.totalBytes;
  stream.scale = kSampleScale;
  stream.open = true;
  quit.store(false);
  if (config.startFeeder) feeder = std::thread(feederMain);
  return true;
}

void closeAudio() {
  {
    std::lock_guard<std::mutex> guard(wakeLock);
    quit.store(true, std::memory_order_release);
  }
  wake.notify_all();
  if (feeder.joinable()) feeder.join();
  std::lock_guard<std::mutex> guard(streamLock);
  if (stream.open) platform::closeAudioDevice();
  stream.open = false;
  stream.callback = nullptr;
  stream.context = nullptr;
  stream.tap = nullptr;
  stream.tapContext = nullptr;
}

bool audioOpen() {
  std::lock_guard<std::mutex> guard(streamLock);
  return stream.open;
}

void lockAudio() { streamLock.lock(); }
void unlockAudio() { streamLock.unlock(); }

std::uint32_t playPosition() {
  std::lock_guard<std::mutex> guard(streamLock);
  if (!stream.open) return stream.lastPosition;
  stream.queryCursor = platform::audioPlayCursor();
  std::uint32_t ahead = (stream.queryCursor - stream.writePos) & kRingMask;
  std::uint32_t result = ahead >= kStreamBufferBytes / 4 ? stream.lastPosition : stream.totalBytes + ahead;
  stream.lastPosition = result;
  return result;
}

std::uint32_t playPositionLag() {
  const std::uint32_t position = playPosition();
  return (deviceHeardPosition() - position) & kRingMask;
}

std::uint32_t deviceHeardPosition() { return std::uint32_t(platform::audioPlayedBytes()) - kStreamBufferBytes; }

std::uint32_t renderPosition() { return stream.totalBytes + kStreamBufferBytes; }

namespace {
// The callback's (or silence, with none) next `frames` frames into mixBuffer, and the tap's look.
void renderMix(std::uint32_t frames) {
  if (stream.callback) {
    stream.callback(stream.context, mixBuffer, frames);
  } else {
    std::fill_n(mixBuffer, std::size_t(frames) * 2, 0.0f);
  }
  if (stream.tap) stream.tap(stream.tapContext, mixBuffer, frames);
}

// `samples` as 16-bit bytes into the ring from `offset` on, `bytes` of them.
void writeRing(const float* samples, std::uint32_t offset, std::uint32_t bytes) {
  platform::AudioRegions regions = platform::lockAudioRegion(offset, bytes);
  convertSamplesToBytes(samples, regions.first, regions.firstBytes / 2, stream.scale);
  if (regions.second)
    convertSamplesToBytes(samples + regions.firstBytes / 2, regions.second, regions.secondBytes / 2, stream.scale);
  platform::unlockAudioRegion(regions);
}

// The stream offset of the device's first untaken byte plus `leadBytes`, in whole units. It is
// counted from the ring's write position, as the play position is: a feeder starved for more
// than a lap of the ring leaves the stream's count a lap behind the device's for good.
std::uint32_t untakenPosition(std::uint32_t leadBytes) {
  std::uint64_t played = platform::audioPlayedBytes();
  std::uint64_t untaken = platform::audioUntakenBytes();
  std::uint32_t cursor = std::uint32_t(played) & kRingMask;
  std::uint32_t at = stream.totalBytes + ((cursor - stream.writePos) & kRingMask) +
                     std::uint32_t(std::max(untaken, played) - played) + leadBytes;
  return (at + kUnitBytes - 1) & ~(kUnitBytes - 1);
}
}  // namespace

std::uint32_t replaceablePosition(std::uint32_t leadBytes) {
  std::uint32_t end = renderPosition();
  if (!stream.open) return end;
  std::uint32_t at = untakenPosition(leadBytes);
  std::int32_t queued = std::int32_t(end - at);
  return queued > 0 && queued <= std::int32_t(kStreamBufferBytes) ? at : end;
}

void replaceQueuedAudio(std::uint32_t position) {
  std::uint32_t end = renderPosition();
  std::int32_t bytes = std::int32_t(end - position);
  if (!stream.open || bytes <= 0 || bytes > std::int32_t(kStreamBufferBytes)) return;
  renderMix(std::uint32_t(bytes) / 4);
  // What the device took while this rendered stays as it was.
  std::uint32_t from = position;
  std::uint32_t untaken = untakenPosition(0);
  if (std::int32_t(untaken - from) > 0) from = untaken;
  std::int32_t kept = std::int32_t(end - from);
  if (kept <= 0) return;
  // Offset `end` of the stream is the ring's write position.
  std::uint32_t offset = (stream.writePos - std::uint32_t(kept)) & kRingMask;
  writeRing(mixBuffer + (from - position) / 2, offset, std::uint32_t(kept));
}

std::uint32_t runFeederCycle() {
  std::lock_guard<std::mutex> guard(streamLock);
  if (!stream.open) return 0;
  std::uint64_t played = platform::audioPlayedBytes();
  stream.playCursor = std::uint32_t(played & kRingMask);
  std::uint32_t pos = stream.playCursor & ~(kUnitBytes - 1);
  std::uint32_t delta = (pos - stream.writePos) & kRingMask;
  if (delta == 0) return 0;
  std::uint64_t pending = played - stream.writtenAbs;
  stream.stats.maxPendingBytes = std::max(stream.stats.maxPendingBytes, pending);
  // The device has gone past data that was never refilled: it plays a lap-old buffer.
  if (pending > kStreamBufferBytes) ++stream.stats.underruns;
  stream.totalBytes += delta;
  const std::uint32_t offset = stream.writePos;
  stream.writePos = pos;
  stream.writtenAbs = played & ~std::uint64_t(kUnitBytes - 1);
  std::uint32_t frames = delta / 4;
  renderMix(frames);
  writeRing(mixBuffer, offset, delta);
  ++stream.stats.cycles;
  stream.stats.framesRendered += frames;
  return frames;
}

AudioStats audioStats() {
  std::lock_guard<std::mutex> guard(streamLock);
  return stream.stats;
}
