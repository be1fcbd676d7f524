// The song player: walks a parsed song image tick by tick, turns its tempo, program,
// controller, pitch-bend and note events into channel messages at their sample positions and
// hands them to the synthesizer, which renders between the steps. render() runs on the feeder
// thread; initialise/restart/skip run on the main thread while the feeder is kept out (the
// stream lock, or `ready` cleared). `ready` and `state` may be read from any thread.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/show_constants.h"
#include "music/patch_layout.h"
#include "music/song_image.h"

class Synth;

constexpr std::uint32_t kMusicSampleRate = show::kSampleRate;
constexpr std::uint64_t kNever = ~std::uint64_t(0);
constexpr std::size_t kEventBufferBytes = 256;  // one step's messages; flushed when full

enum MusicState : std::uint32_t { kStopped = 0, kSongEnded = 1, kPlaying = 2 };

// An atomic word that copies by value, so that the player holding it stays a copyable value.
// A copy reads the source once; copying is no synchronisation.
template <class T>
struct CopyableAtomic : std::atomic<T> {
  using std::atomic<T>::atomic;
  CopyableAtomic() = default;
  CopyableAtomic(const CopyableAtomic& other) : std::atomic<T>(other.load()) {}
  CopyableAtomic& operator=(const CopyableAtomic& other) {
    this->store(other.load());
    return *this;
  }
};

// A copy of the player is a copy of its place in the song: bound to the same image, it plays on
// exactly as the original would once it is given a copy of the original's synthesizer
// (useSynth). Copies are made with the feeder kept out.
class MusicPlayer {
 public:
  // Called with every message buffer handed to the synthesizer (0xFD-terminated, `size` bytes
  // without the terminator) and the song sample at which it takes effect. For tests and tools.
  using EventTap = void (*)(void* context, const std::uint8_t* bytes, std::size_t size, std::uint64_t sample);

  // Binds a parsed image (which must stay alive) and a synthesizer (may be null: silence), and
  // initialises; `ready` is set.
  void attach(const SongImage* image, Synth* synth);
  // Cursors back to tick 0, 120 BPM until the first tempo event, the synthesizer reset with the
  // patch bank, global settings and speech texts.
  void initialise();
  // If ready: state stopped; the renderer then writes silence.
  void stop();
  // Initialises again and plays from tick 0, the first step waiting for the first event's tick.
  // `ready` is cleared meanwhile and set at the end only if `publish` (else the caller sets it,
  // e.g. after skipFrames).
  void restart(bool publish = true);
  // Renders and discards `frames` frames of the playing song (running the synthesizer forward),
  // whatever `ready` says. Main thread, with the feeder kept out.
  void skipFrames(std::uint64_t frames);
  // The render callback's work: `frames` interleaved stereo frames into `buffer` (null: nothing).
  void render(float* buffer, std::uint32_t frames);

  // Renders into `synth` from now on, taking it as it is (a copy of the synthesizer that went with
  // this player's state), without initialising it.
  void useSynth(Synth* synth) { synth_ = synth; }
  // Carries the player's place over to `image`, an edit of the bound image (which must still be
  // alive), so that it plays on as a player started in `image` would: true when the ticks per
  // quarter and every event already delivered are the same, and no changed event falls before
  // the player's next step (a later one is scheduled from the new image). False, changing
  // nothing, otherwise.
  bool moveTo(const SongImage* image);
  // Binds another copy of the same image bytes, keeping the place in the song.
  void rebind(const SongImage* image);
  // The player's state as bytes for the snapshot cache (this build's layout), and back: loadState
  // takes the place in the song from bytes of the same build, binds `image` (which must hold the
  // same events so far) and `synth`, and keeps this player's event tap. False on another size.
  void saveState(std::vector<std::uint8_t>* bytes) const;
  bool loadState(const std::uint8_t* bytes, std::size_t size, const SongImage* image, Synth* synth);

  void setEventTap(EventTap tap, void* context) {
    tap_ = tap;
    tapContext_ = context;
  }
  // Bit c set: channel c starts no notes (--solo, --mute), so it adds nothing to the mix or the
  // effect sends; its note-offs and controllers still go out. Set before playing.
  std::uint32_t silencedChannels = 0;

  CopyableAtomic<std::uint32_t> ready{0};
  CopyableAtomic<std::uint32_t> state{kStopped};

  // Read-outs (feeder thread, or any thread while the feeder is kept out).
  std::uint64_t samplePosition() const { return samplePosition_; }  // frames since the restart
  std::uint64_t currentTick() const { return currentTick_; }
  std::uint64_t samplesToNext() const { return samplesToNext_; }
  std::uint64_t tempoFactor() const { return tempoFactor_; }
  std::uint64_t sampleDivisor() const { return sampleDivisor_; }

 private:
  struct Stream {
    EventList list;
    std::uint32_t index = 0;
    std::uint64_t next = 0;
    std::uint8_t value[2] = {0, 0};
  };
  void renderPlaying(float* buffer, std::uint32_t frames);
  void renderSynth(float* out, std::uint32_t frames);
  void advanceEvents();
  void computeSamplesToNext(std::uint64_t delta);
  void deliverDue(Stream& s, std::uint8_t status, int controller, bool all);
  void writeMessage(std::uint8_t status, const std::uint8_t* data, int count);
  void flushEvents();

  const SongImage* image_ = nullptr;
  Synth* synth_ = nullptr;
  EventTap tap_ = nullptr;
  void* tapContext_ = nullptr;
  std::uint64_t sampleDivisor_ = 0;
  std::uint64_t currentTick_ = 0;
  std::uint64_t nextTick_ = kNever;
  std::uint32_t tempoIndex_ = 0;
  std::uint64_t tempoNext_ = 0;
  std::uint64_t tempoFactor_ = 0;
  std::uint8_t timeSignature_[3] = {4, 4, 8};
  Stream streams_[kSongChannels][kListsPerChannel];
  std::uint64_t samplesToNext_ = kNever;
  std::uint64_t remainder_ = 0;
  std::uint64_t samplePosition_ = 0;
  std::uint8_t events_[kEventBufferBytes] = {};
  std::size_t eventBytes_ = 0;
  int lastStatus_ = -1;
  std::uint8_t globals_[kGlobalSettingBytes] = {};
};

// The render callback of the audio stream; `context` is a MusicPlayer.
void renderMusic(void* context, float* buffer, std::uint32_t frames);
