// The sound device over SDL2 audio, and its stand-in that keeps exact time with no card. The only
// file of the show that talks to SDL audio. The SDL callback (SDL's audio thread) copies from the
// ring and publishes how much it took with a timestamp; everything else runs on the stream's
// threads. Limit: one device per process.
#include "platform/audio_device.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"

namespace platform {
namespace {

constexpr std::uint64_t kBytesPerSecond = std::uint64_t(kAudioFrameRate) * kAudioBytesPerFrame;
constexpr int kCallbackFrames = 1024;  // 23 ms per SDL callback

std::uint8_t ring[kAudioRingBytes];

bool open = false;
bool standIn = false;
SDL_AudioDeviceID deviceId = 0;
bool audioSubsystem = false;

// Stand-in timing.
std::uint64_t (*standInCounter)() = nullptr;
std::uint64_t standInFrequency = 0;
std::uint64_t standInStart = 0;

// Real device: what the callback took, when, and the size of its last take (a sequence lock:
// odd while the callback updates the three words). The writer bumps the sequence, then stores
// each word with release; the second bump is a release. The reader loads the sequence (acquire),
// each word with acquire, and the sequence again: a reader that saw any new word also sees the
// first bump, so a torn read never passes. Release and acquire on the words rather than fences:
// the same order, and ThreadSanitizer checks it (it does not model fences).
std::atomic<std::uint32_t> takeSequence{0};
std::atomic<std::uint64_t> takenBytes{0};
std::atomic<std::uint64_t> takenAt{0};
std::atomic<std::uint32_t> lastTake{0};
// Release/acquire pair that hands the ring bytes written by the stream to the callback's thread.
std::atomic<std::uint32_t> published{0};

void copyFromRing(std::uint32_t offset, std::uint32_t bytes, std::uint8_t* out) {
  while (bytes > 0) {
    std::uint32_t run = std::min(bytes, kAudioRingBytes - offset);
    std::memcpy(out, ring + offset, run);
    out += run;
    bytes -= run;
    offset = (offset + run) & (kAudioRingBytes - 1);
  }
}

void SDLCALL deviceCallback(void*, Uint8* stream, int len) {
  published.load(std::memory_order_acquire);
  std::uint64_t taken = takenBytes.load(std::memory_order_relaxed);
  std::uint32_t bytes = std::uint32_t(std::max(len, 0));
  copyFromRing(std::uint32_t(taken & (kAudioRingBytes - 1)), bytes, stream);
  std::uint64_t now = performanceCounter();
  takeSequence.fetch_add(1, std::memory_order_relaxed);
  // Each release keeps the odd sequence before that word.
  takenBytes.store(taken + bytes, std::memory_order_release);
  takenAt.store(now, std::memory_order_release);
  lastTake.store(bytes, std::memory_order_release);
  takeSequence.fetch_add(1, std::memory_order_release);
}

// ALSA prints its own errors on stderr when there is no card; the stream reports a failed open
// in one line of its own, so ALSA's handler is set to a silent one (SDL loads the same library).
void silentAlsaError(const char*, int, const char*, int, const char*, ...) {}
void quietAlsa() {
  static bool done = false;
  if (done) return;
  done = true;
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
  if (!alsa) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (set) set(&silentAlsaError);
}

bool wantsStandIn() {
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  return driver && SDL_strcasecmp(driver, "dummy") == 0;
}

void startStandIn(const AudioDeviceConfig& config) {
  standIn = true;
  standInCounter = config.counter ? config.counter : &performanceCounter;
  standInFrequency = config.counter && config.counterFrequency ? config.counterFrequency : performanceFrequency();
  standInStart = standInCounter();
}
}  // namespace

bool openAudioDevice(const AudioDeviceConfig& config, std::string* error) {
  closeAudioDevice();
  std::memset(ring, 0, sizeof ring);
  takenBytes.store(0);
  takenAt.store(0);
  lastTake.store(0);
  if (config.kind == AudioDeviceKind::StandIn || wantsStandIn()) {
    startStandIn(config);
    open = true;
    return true;
  }
  quietAlsa();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error) *error = std::string("no audio driver: ") + SDL_GetError();
    return false;
  }
  audioSubsystem = true;
  const char* driver = SDL_GetCurrentAudioDriver();
  if (driver && SDL_strcasecmp(driver, "dummy") == 0) {
    startStandIn(config);
    open = true;
    return true;
  }
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = int(kAudioFrameRate);
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = kCallbackFrames;
  want.callback = &deviceCallback;
  SDL_AudioSpec have;
  // No allowed changes: SDL converts to whatever the hardware wants.
  deviceId = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (deviceId == 0) {
    if (error) *error = std::string("cannot open the sound device: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioSubsystem = false;
    return false;
  }
  standIn = false;
  open = true;
  SDL_PauseAudioDevice(deviceId, 0);
  return true;
}

void closeAudioDevice() {
  if (deviceId != 0) {
    SDL_CloseAudioDevice(deviceId);
    deviceId = 0;
  }
  if (audioSubsystem) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioSubsystem = false;
  }
  open = false;
  standIn = false;
}

bool audioDeviceOpen() { return open; }
bool audioDeviceIsStandIn() { return open && standIn; }

std::uint64_t audioPlayedBytes() {
  if (!open) return 0;
  if (standIn) {
    unsigned __int128 ticks = standInCounter() - standInStart;
    std::uint64_t frames = std::uint64_t(ticks * kAudioFrameRate / standInFrequency);
    return frames * kAudioBytesPerFrame;
  }
  std::uint64_t taken, at;
  std::uint32_t take, before, after;
  do {
    before = takeSequence.load(std::memory_order_acquire);
    // Each acquire keeps that word before the second sequence read.
    taken = takenBytes.load(std::memory_order_acquire);
    at = takenAt.load(std::memory_order_acquire);
    take = lastTake.load(std::memory_order_acquire);
    after = takeSequence.load(std::memory_order_relaxed);
  } while (before != after || (before & 1u));
  if (take == 0) return 0;
  // What SDL took last is being heard now: start of that take plus the time since, at most the
  // take itself, so the cursor never runs ahead of what SDL has.
  std::uint64_t now = performanceCounter();
  std::uint64_t elapsed = now > at ? now - at : 0;
  unsigned __int128 sinceTake = (unsigned __int128)elapsed * kBytesPerSecond / performanceFrequency();
  std::uint64_t ahead = std::min<std::uint64_t>(take, std::uint64_t(std::min<unsigned __int128>(sinceTake, take)));
  return (taken - take + ahead) & ~std::uint64_t(kAudioBytesPerFrame - 1);
}

std::uint64_t audioUntakenBytes() {
  if (!open) return 0;
  if (standIn) return audioPlayedBytes();
  // A callback may be copying from `taken` on right now (it publishes its take after the copy):
  // the bytes of one more take are left to it.
  std::uint64_t taken = takenBytes.load(std::memory_order_acquire);
  std::uint64_t take = std::max<std::uint64_t>(lastTake.load(std::memory_order_acquire), kCallbackFrames * 4);
  return std::max(taken + take, audioPlayedBytes());
}

std::uint32_t audioPlayCursor() { return std::uint32_t(audioPlayedBytes() & (kAudioRingBytes - 1)); }

AudioRegions lockAudioRegion(std::uint32_t offset, std::uint32_t bytes) {
  AudioRegions r;
  offset &= kAudioRingBytes - 1;
  bytes = std::min(bytes, kAudioRingBytes);
  r.first = ring + offset;
  r.firstBytes = std::min(bytes, kAudioRingBytes - offset);
  if (r.firstBytes < bytes) {
    r.second = ring;
    r.secondBytes = bytes - r.firstBytes;
  }
  return r;
}

void unlockAudioRegion(const AudioRegions&) { published.fetch_add(1, std::memory_order_release); }

void readAudioRing(std::uint32_t offset, std::uint32_t bytes, std::uint8_t* out) {
  copyFromRing(offset & (kAudioRingBytes - 1), std::min(bytes, kAudioRingBytes), out);
}

}  // namespace platform
