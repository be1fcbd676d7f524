// The sound device: one 65 536-byte looping buffer of 44 100 Hz 16-bit stereo that the device
// plays round and round, its play cursor, and lock/unlock of a region for writing. One device per
// process. Open, close and the cursor are called by the stream's threads under the stream's lock;
// the real device's own callback runs on SDL's audio thread and never takes that lock.
// Limits: the cursor of a real device is an estimate between callbacks (it never runs ahead of
// what SDL has taken); the stand-in device plays nothing and only keeps exact time.
#pragma once
#include <cstdint>
#include <string>

#include "core/show_constants.h"

namespace platform {

constexpr std::uint32_t kAudioRingBytes = 65536;
constexpr std::uint32_t kAudioFrameRate = show::kSampleRate;
constexpr std::uint32_t kAudioBytesPerFrame = 4;  // two 16-bit samples

enum class AudioDeviceKind {
  Automatic,  // the system's device, or the stand-in when SDL_AUDIODRIVER is "dummy"
  StandIn,    // always the stand-in: plays nothing, runs on the performance counter
};

struct AudioDeviceConfig {
  AudioDeviceKind kind = AudioDeviceKind::Automatic;
  // Stand-in only: the counter it runs on (ticks, counterFrequency per second). Null: the show's
  // performance counter. Tests pass a counter they step by hand.
  std::uint64_t (*counter)() = nullptr;
  std::uint64_t counterFrequency = 0;
};

// Opens the device playing a silent ring. False (with *error) when no device could be opened;
// then nothing is open.
bool openAudioDevice(const AudioDeviceConfig& config, std::string* error);
// Stops playback and releases the device; safe when nothing is open.
void closeAudioDevice();
bool audioDeviceOpen();
// True when the open device is the stand-in.
bool audioDeviceIsStandIn();

// The play cursor as a byte offset into the ring, a multiple of 4 below 65 536.
std::uint32_t audioPlayCursor();
// The play cursor as bytes played since the open (64-bit, never wraps): its low 16 bits are
// audioPlayCursor(). Lets the stream see a stall longer than the ring (an underrun).
std::uint64_t audioPlayedBytes();

// The first byte, in the count of audioPlayedBytes, that the device has not taken yet (nor is
// taking): the ring from there to the end of what was written may still be written over, so that
// queued audio not yet heard can be replaced. At least audioPlayedBytes().
std::uint64_t audioUntakenBytes();

// A writable view of `bytes` bytes of the ring starting at `offset`: one region, or two when the
// span wraps past the end (the second then starts at the ring's start).
struct AudioRegions {
  std::uint8_t* first = nullptr;
  std::uint32_t firstBytes = 0;
  std::uint8_t* second = nullptr;
  std::uint32_t secondBytes = 0;
};
// `offset` < 65 536, `bytes` <= 65 536. Writing outside the play cursor's way is the caller's
// care: the region just behind the cursor is safe.
AudioRegions lockAudioRegion(std::uint32_t offset, std::uint32_t bytes);
// Publishes what was written into the locked regions to the device.
void unlockAudioRegion(const AudioRegions& regions);

// Reads `bytes` bytes of the ring from `offset` (wrapping) into `out` (tests look at what the
// device is about to play).
void readAudioRing(std::uint32_t offset, std::uint32_t bytes, std::uint8_t* out);

}  // namespace platform
