// The audio output stream: the device's 64 KiB looping buffer kept filled by a feeder thread
// that wakes every 21 ms and asks a render callback for exactly as many frames as the device
// has played since; the audible play position that the show clock follows; the stream lock.
// Open/close/position on the main thread; the callback runs on the feeder thread with the lock
// held. One stream per process. Limit: a feeder stall longer than a whole buffer (0.37 s) loses
// that lap from the byte count (it is counted as an underrun).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/audio_device.h"

// Fills `frameCount` interleaved stereo float frames (left, right; 1.0 is full scale). Called on
// the feeder thread only, with the stream lock held, 8 to 16 376 frames at a time.
using RenderCallback = void (*)(void* context, float* frames, std::uint32_t frameCount);

constexpr std::uint32_t kStreamBytesPerSecond = 176400;
constexpr std::uint32_t kStreamBufferBytes = platform::kAudioRingBytes;
constexpr int kFeederPeriodMs = 21;

struct AudioOpenConfig {
  platform::AudioDeviceConfig device;
  // False: no feeder thread; the caller runs runFeederCycle() itself (tests on a hand-stepped
  // counter).
  bool startFeeder = true;
  // Called after the render callback, on the same thread with the lock held, with the frames
  // about to be converted; it may change them (a test marks the frames it looks for). Null: none.
  RenderCallback tap = nullptr;
  void* tapContext = nullptr;
};

// Opens the device playing silence and starts the feeder. False (with *error) when the device
// cannot be opened; the stream then stays closed and every other call is a safe no-op.
bool openAudio(RenderCallback callback, void* context, const AudioOpenConfig& config = {},
               std::string* error = nullptr);
// Stops and joins the feeder thread, then releases the device. Safe when closed.
void closeAudio();
bool audioOpen();

// The stream lock: held by the feeder from reading the cursor to the end of the write (the
// callback included). The main thread takes it around stopping and restarting the song.
void lockAudio();
void unlockAudio();

// Bytes of rendered audio heard so far, as a wrapping count: read differences of two values as
// signed 32-bit. Starts at about -65 536 (one buffer) at the open, reaches 0 when the first
// rendered frame is heard and then grows by 176 400 a second. When the device's cursor is a
// quarter buffer or more past the fill position (a stalled feeder), the previous answer is
// repeated. Closed stream: the last answer (0 if never open). Takes the stream lock.
std::uint32_t playPosition();
// What the device itself says is heard, in the same count as playPosition: its bytes played,
// one buffer behind the rendering. Needs no lock (the clock's statistics read it around
// playPosition).
std::uint32_t deviceHeardPosition();
// How far playPosition() lags deviceHeardPosition() now, within a lap of the ring: about 0 while
// the feeder keeps up; once it falls a quarter buffer behind, the play position stands where it
// last saw the device and the lag grows. (A feeder held up for more than a lap leaves the
// position a lap behind for good: counted in the ring, that lap is no lag.)
std::uint32_t playPositionLag();
// Stream byte offset (same count as playPosition) of the next frame the callback will render:
// a frame rendered now is heard when playPosition() reaches this value. Call with the lock held.
// Within the callback it reads the offset just past the frames asked for.
std::uint32_t renderPosition();
// The earliest stream offset from which the queued audio can still be replaced: `leadBytes` past
// the first byte the device has not taken (the lead covers the time a replacement takes to
// render), or renderPosition() when nothing queued is that far off. Call with the lock held.
std::uint32_t replaceablePosition(std::uint32_t leadBytes);
// Renders the stream once more from `position` (from replaceablePosition) to renderPosition():
// the callback (and the tap) are called for those frames, and what they render replaces the
// queued audio from the first byte the device has still not taken by then (what it took meanwhile
// is heard as it was). Call with the lock held.
void replaceQueuedAudio(std::uint32_t position);

// One feeder cycle (the thread runs it every 21 ms): takes the lock, renders what the device
// played since the last cycle, in whole 32-byte units. Returns the frames rendered (0 when the
// cursor has not passed the next unit; the callback is then not called).
std::uint32_t runFeederCycle();

struct AudioStats {
  std::uint64_t cycles = 0;          // cycles that rendered something
  std::uint64_t framesRendered = 0;
  std::uint64_t underruns = 0;       // cycles that found the device past unrefilled data
  std::uint64_t maxPendingBytes = 0; // largest distance between the cursor and the fill position
};
AudioStats audioStats();
