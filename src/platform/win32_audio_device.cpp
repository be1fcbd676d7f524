// The sound device over DirectSound (Windows): a 65 536-byte looping secondary buffer of 44 100 Hz
// 16-bit stereo, its play cursor, lock/unlock of a region; and the stand-in that keeps exact time
// with no device. Called from the stream's threads under the stream's lock; DirectSound mixes on
// its own threads. Limit: one device per process; the 64-bit played count steps over whole laps of
// the buffer by the performance counter, so a caller that looks less than once a lap stays exact.
// dsound.dll and winmm.dll are loaded when a device first opens, so runs without sound (--help,
// --version, the offline outputs) never start the system's audio stack (under Wine its driver
// holds a connection to the X display and reports it broken when that display goes).
#include "platform/audio_device.h"

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/clock.h"

namespace platform {
namespace {

constexpr std::uint64_t kBytesPerSecond = std::uint64_t(kAudioFrameRate) * kAudioBytesPerFrame;

std::mutex deviceLock;  // the played count and the buffer's lock state
bool open = false;
bool standIn = false;
bool timerPeriodSet = false;

using DirectSoundCreateFunction = HRESULT(WINAPI*)(LPCGUID, LPDIRECTSOUND*, LPUNKNOWN);
using TimePeriodFunction = UINT(WINAPI*)(UINT);
DirectSoundCreateFunction directSoundCreate = nullptr;
TimePeriodFunction timeBeginPeriodCall = nullptr;
TimePeriodFunction timeEndPeriodCall = nullptr;

template <typename Function>
Function entryPoint(const char* library, const char* name) {
  HMODULE module = LoadLibraryA(library);  // kept loaded for the process's life
  return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

void loadSystemLibraries() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  directSoundCreate = entryPoint<DirectSoundCreateFunction>("dsound.dll", "DirectSoundCreate");
  timeBeginPeriodCall = entryPoint<TimePeriodFunction>("winmm.dll", "timeBeginPeriod");
  timeEndPeriodCall = entryPoint<TimePeriodFunction>("winmm.dll", "timeEndPeriod");
}

IDirectSound* sound = nullptr;
IDirectSoundBuffer* primary = nullptr;
IDirectSoundBuffer* buffer = nullptr;
std::uint64_t played = 0;        // bytes played since the open
std::uint32_t lastCursor = 0;    // the device's play cursor when `played` was last brought on
std::uint64_t lastCounter = 0;   // the performance counter then

// Stand-in timing.
std::uint64_t (*standInCounter)() = nullptr;
std::uint64_t standInFrequency = 0;
std::uint64_t standInStart = 0;
// The stand-in's ring (the real device's ring is DirectSound's buffer).
std::uint8_t standInRing[kAudioRingBytes];

bool wantsStandIn() {
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  return driver && _stricmp(driver, "dummy") == 0;
}

void startStandIn(const AudioDeviceConfig& config) {
  standIn = true;
  standInCounter = config.counter ? config.counter : &performanceCounter;
  standInFrequency = config.counter && config.counterFrequency ? config.counterFrequency : performanceFrequency();
  standInStart = standInCounter();
  std::memset(standInRing, 0, sizeof standInRing);
}

void release() {
  if (buffer) {
    buffer->Stop();
    buffer->Release();
    buffer = nullptr;
  }
  if (primary) {
    primary->Release();
    primary = nullptr;
  }
  if (sound) {
    sound->Release();
    sound = nullptr;
  }
}

std::string hresultText(const char* what, HRESULT hr) {
  char text[96];
  std::snprintf(text, sizeof text, "%s failed (0x%08lX)", what, static_cast<unsigned long>(hr));
  return text;
}

bool startDirectSound(std::string* error) {
  loadSystemLibraries();
  if (!directSoundCreate) {
    if (error) *error = "cannot open the sound device: dsound.dll has no DirectSoundCreate";
    return false;
  }
  HRESULT hr = directSoundCreate(nullptr, &sound, nullptr);
  if (FAILED(hr)) {
    sound = nullptr;
    if (error) *error = "cannot open the sound device: " + hresultText("DirectSoundCreate", hr);
    return false;
  }
  // Priority level lets the primary buffer take our format (less mixing work); the secondary
  // buffer has global focus, so the music goes on when another window is in front.
  HWND owner = GetActiveWindow();
  if (!owner) owner = GetDesktopWindow();
  hr = sound->SetCooperativeLevel(owner, DSSCL_PRIORITY);
  if (FAILED(hr)) {
    if (error) *error = "cannot open the sound device: " + hresultText("SetCooperativeLevel", hr);
    release();
    return false;
  }
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = kAudioFrameRate;
  format.wBitsPerSample = 16;
  format.nBlockAlign = WORD(kAudioBytesPerFrame);
  format.nAvgBytesPerSec = DWORD(kBytesPerSecond);

  DSBUFFERDESC primaryDesc{};
  primaryDesc.dwSize = sizeof primaryDesc;
  primaryDesc.dwFlags = DSBCAPS_PRIMARYBUFFER;
  if (SUCCEEDED(sound->CreateSoundBuffer(&primaryDesc, &primary, nullptr))) primary->SetFormat(&format);

  DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
  desc.dwBufferBytes = kAudioRingBytes;
  desc.lpwfxFormat = &format;
  hr = sound->CreateSoundBuffer(&desc, &buffer, nullptr);
  if (FAILED(hr)) {
    buffer = nullptr;
    if (error) *error = "cannot open the sound device: " + hresultText("CreateSoundBuffer", hr);
    release();
    return false;
  }
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD b1 = 0, b2 = 0;
  if (SUCCEEDED(buffer->Lock(0, kAudioRingBytes, &p1, &b1, &p2, &b2, 0))) {
    std::memset(p1, 0, b1);
    if (p2) std::memset(p2, 0, b2);
    buffer->Unlock(p1, b1, p2, b2);
  }
  hr = buffer->Play(0, 0, DSBPLAY_LOOPING);
  if (FAILED(hr)) {
    if (error) *error = "cannot open the sound device: " + hresultText("Play", hr);
    release();
    return false;
  }
  DWORD playCursor = 0, writeCursor = 0;
  buffer->GetCurrentPosition(&playCursor, &writeCursor);
  lastCursor = std::uint32_t(playCursor) & (kAudioRingBytes - 1);
  lastCounter = performanceCounter();
  played = 0;
  return true;
}

// Brings `played` up to the device's cursor. The cursor gives the position within a lap; the
// counter's elapsed time says how many whole laps passed since the last look. *aheadBytes: how
// far the write cursor is ahead of the play cursor (a quarter ring when the device says nothing).
std::uint64_t bringOnPlayed(std::uint32_t* aheadBytes = nullptr) {
  DWORD playCursor = 0, writeCursor = 0;
  if (aheadBytes) *aheadBytes = kAudioRingBytes / 4;
  if (FAILED(buffer->GetCurrentPosition(&playCursor, &writeCursor))) return played;
  if (aheadBytes) *aheadBytes = (std::uint32_t(writeCursor) - std::uint32_t(playCursor)) & (kAudioRingBytes - 1);
  const std::uint32_t cursor = std::uint32_t(playCursor) & (kAudioRingBytes - 1) & ~(kAudioBytesPerFrame - 1);
  const std::uint64_t now = performanceCounter();
  const std::uint64_t step = (cursor - lastCursor) & (kAudioRingBytes - 1);
  const unsigned __int128 expected = (unsigned __int128)(now - lastCounter) * kBytesPerSecond / performanceFrequency();
  std::uint64_t laps = 0;
  if (expected > step + kAudioRingBytes / 2)
    laps = std::uint64_t((expected - step + kAudioRingBytes / 2) / kAudioRingBytes);
  played += step + laps * kAudioRingBytes;
  lastCursor = cursor;
  lastCounter = now;
  return played;
}
}  // namespace

bool openAudioDevice(const AudioDeviceConfig& config, std::string* error) {
  closeAudioDevice();
  std::lock_guard<std::mutex> hold(deviceLock);
  if (config.kind == AudioDeviceKind::StandIn || wantsStandIn()) {
    startStandIn(config);
    open = true;
    return true;
  }
  if (!startDirectSound(error)) return false;
  // The feeder's 21 ms waits need a finer system timer than the default 15.6 ms.
  timerPeriodSet = timeBeginPeriodCall && timeEndPeriodCall && timeBeginPeriodCall(1) == TIMERR_NOERROR;
  standIn = false;
  open = true;
  return true;
}

void closeAudioDevice() {
  std::lock_guard<std::mutex> hold(deviceLock);
  release();
  if (timerPeriodSet) timeEndPeriodCall(1);
  timerPeriodSet = false;
  open = false;
  standIn = false;
}

bool audioDeviceOpen() { return open; }
bool audioDeviceIsStandIn() { return open && standIn; }

namespace {
// The stand-in plays by the clock: every byte due by now is played (and taken).
std::uint64_t standInPlayedBytes() {
  unsigned __int128 ticks = standInCounter() - standInStart;
  return std::uint64_t(ticks * kAudioFrameRate / standInFrequency) * kAudioBytesPerFrame;
}
}  // namespace

std::uint64_t audioPlayedBytes() {
  std::lock_guard<std::mutex> hold(deviceLock);
  if (!open) return 0;
  if (standIn) return standInPlayedBytes();
  return bringOnPlayed();
}

std::uint64_t audioUntakenBytes() {
  std::lock_guard<std::mutex> hold(deviceLock);
  if (!open) return 0;
  if (standIn) return standInPlayedBytes();
  // DirectSound's write cursor: the buffer from it on has not been taken for playing.
  std::uint32_t ahead = 0;
  std::uint64_t heard = bringOnPlayed(&ahead);
  return heard + ahead;
}

std::uint32_t audioPlayCursor() { return std::uint32_t(audioPlayedBytes() & (kAudioRingBytes - 1)); }

AudioRegions lockAudioRegion(std::uint32_t offset, std::uint32_t bytes) {
  std::lock_guard<std::mutex> hold(deviceLock);
  AudioRegions r;
  offset &= kAudioRingBytes - 1;
  bytes = std::min(bytes, kAudioRingBytes);
  if (!open || bytes == 0) return r;
  if (standIn) {
    r.first = standInRing + offset;
    r.firstBytes = std::min(bytes, kAudioRingBytes - offset);
    if (r.firstBytes < bytes) {
      r.second = standInRing;
      r.secondBytes = bytes - r.firstBytes;
    }
    return r;
  }
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD b1 = 0, b2 = 0;
  HRESULT hr = buffer->Lock(offset, bytes, &p1, &b1, &p2, &b2, 0);
  if (hr == DSERR_BUFFERLOST) {
    buffer->Restore();
    hr = buffer->Lock(offset, bytes, &p1, &b1, &p2, &b2, 0);
  }
  if (FAILED(hr)) return r;
  r.first = static_cast<std::uint8_t*>(p1);
  r.firstBytes = std::uint32_t(b1);
  r.second = static_cast<std::uint8_t*>(p2);
  r.secondBytes = std::uint32_t(b2);
  return r;
}

void unlockAudioRegion(const AudioRegions& regions) {
  std::lock_guard<std::mutex> hold(deviceLock);
  if (!open || standIn || !buffer || !regions.first) return;
  buffer->Unlock(regions.first, DWORD(regions.firstBytes), regions.second, DWORD(regions.secondBytes));
}

void readAudioRing(std::uint32_t offset, std::uint32_t bytes, std::uint8_t* out) {
  offset &= kAudioRingBytes - 1;
  bytes = std::min(bytes, kAudioRingBytes);
  AudioRegions r = lockAudioRegion(offset, bytes);
  if (!r.first) {
    std::memset(out, 0, bytes);
    return;
  }
  std::memcpy(out, r.first, r.firstBytes);
  if (r.second) std::memcpy(out + r.firstBytes, r.second, r.secondBytes);
  unlockAudioRegion(r);
}

}  // namespace platform
