// MusicPlayback: the show's music as one object owned by main: the song choice (built-in image, an
// image file or a song source, which may be watched for edits), the parsed song, player and
// synthesizer, the song's snapshots for exact seeks (and their cache on disk), the audio stream
// while it is open, the loop, the song clock and its statistics. Main thread; the stream's
// feeder renders the player meanwhile (through renderLive, with the stream lock held). The
// stream lock is taken inside the calls below; never call them with it held. One instance opens
// the process's one audio stream at a time.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_stream.h"
#include "music/music_player.h"
#include "music/song_image.h"
#include "music/song_snapshots.h"
#include "scene/show_root.h"
#include "shell/song_bytes.h"

class Synth;

// The song frames the snapshot pass covers: the show's length.
std::uint64_t showSongFrames();

class MusicPlayback : public MusicClockLink {
 public:
  // `builtIn`: the show's own song image, played unless a file is selected (empty: none).
  explicit MusicPlayback(SongBytes builtIn = {});
  // Stops and joins the feeder and the snapshot pass before the player and synthesizer go away.
  ~MusicPlayback();
  MusicPlayback(const MusicPlayback&) = delete;
  MusicPlayback& operator=(const MusicPlayback&) = delete;

  // Reads a song file and checks it: a song image, or else (a file with no zero byte) a song
  // source, compiled as the song tool does. The show then plays it instead of the built-in song.
  // False with *error naming what is wrong: for an image the field and byte offset, for a source
  // "file:line:column: message" (and *sourceError set: a usage error).
  bool selectSongFile(const std::string& path, std::string* error, bool* sourceError = nullptr);
  // The image start() plays: the selected file's (compiled), else the built-in song.
  SongBytes selectedSong() const;
  // The selected file is a song source (it can be watched).
  bool songIsSource() const { return !sourcePath_.empty(); }

  // Parses the song and attaches the player and synthesizer; then, if `openStream`, opens the
  // audio output (the feeder renders silence until restart) and, once it is open, takes the
  // song's snapshots from the disk cache and starts the snapshot pass unless they cover the show
  // (it writes the cache when done). False with one line in *note saying why there is no sound (the show then runs
  // silent on the performance counter).
  bool start(bool openStream, const AudioOpenConfig& config, std::string* note);
  // Stops the song for the rest of the show (Tab); the stream plays silence.
  void stop();
  // Stops the song for now (Space); resume() plays it again. The music queued in the stream and
  // not heard yet is replaced by silence: it stops within about 50 ms.
  void pause();
  // Plays the song from show time `startSeconds`, exactly as a continuous render from the start
  // would (the nearest earlier snapshot, run forward), from the stream's render position, which
  // is recorded so that the song position reads startSeconds when the song's first rendered
  // sample is heard. Does nothing without a parsed song or an open stream.
  void restart(double startSeconds = 0.0);
  // Begins working out the song's state at `startSeconds` on another thread (while the scenes
  // are prepared), for the restart or joinAt that follows.
  void prepareStart(double startSeconds);
  // Starts the song at show time `startSeconds` without waiting for its state: the show's clock
  // runs on the performance counter meanwhile, in silence, and joinClock brings the music in.
  // Does nothing without a parsed song or an open stream.
  void joinAt(double startSeconds);
  // Once a frame while joining() (and the clock runs): `clockSeconds` is the clock's reading at
  // performance counter `atCounter`. Once the song's state is worked out (on another thread, run
  // forward to where the clock will be by the time it is heard), the feeder plays silence up to
  // the stream byte at which the clock reaches the state's frame, then the song from it; the song
  // position then carries the clock on from where it is. True once the music has joined.
  bool joinClock(double clockSeconds, std::uint64_t atCounter);
  // joinAt was called and the music has not joined the clock yet.
  bool joining() const { return joinWanted_; }
  // After a pause (unless stopped for good): the song position goes on from `clockSeconds` at
  // once and the music joins it where it is by the time it is heard (the queued silence replaced
  // from about 50 ms on, where the device lets it; else a stream buffer later). When the song's
  // state there is not to be had at once (a first-time start still on its way, no snapshot near
  // yet), the music joins the running clock as joinAt does.
  void resume(double clockSeconds);
  // Loops show time [startSeconds, endSeconds): the song returns to the start in the rendering,
  // sample-exact and without a gap, and the song position follows it. Call before restart, or
  // before prepareStart and joinAt. A show that is to start inside the loop (playFromSeconds)
  // takes the song's state at the loop's start from its start job, which passes there on its
  // way, so the first frame does not wait for it.
  void setLoop(double startSeconds, double endSeconds, double playFromSeconds = -1.0);
  // Watches the selected song source: checkSource then looks at the file.
  void watchSource() { watching_ = !sourcePath_.empty(); }
  enum class SourceCheck { Unchanged, Reloaded, Broken };
  // Once a frame: when watching, looks at the source file every quarter second. After a change it
  // compiles it; the new song then plays on from the same show time (snapshots before its first
  // changed event are kept). A source with errors keeps the old music (*message: the error).
  SourceCheck checkSource(std::string* message);

  // A parsed song is in its playing state on an open stream.
  bool playing() override;
  // Audible song position in bytes of the 44 100 Hz 16-bit stereo stream (176 400 a second):
  // the start time's bytes plus what has been heard since the song's first rendered frame
  // (negative before it is heard), folded into the loop when one is set.
  std::int32_t playPosition() override;
  // Stops the snapshot pass (writing the snapshots it took to the cache), then stops and joins
  // the feeder thread and closes the stream. Safe to call again.
  void shutdown();

  // One line of figures for --audio-stats: feeder cycles, underruns, the largest distance
  // between the device's cursor and the fill position, and how far the song position the clock
  // read ever was from the device's own count of bytes played (the clock's offset from what is
  // heard).
  std::string statsLine() const;

  // The player, the snapshots (once the cache is read) and the song frame the stream renders
  // next (tests look at them).
  MusicPlayer& player() { return player_; }
  SongSnapshots& snapshots() {
    waitForCache();
    return snapshots_;
  }
  std::uint64_t renderFrame();

 private:
  struct Song {
    std::vector<std::uint8_t> bytes;  // empty for the built-in song
    SongBytes view;
    SongImage image;
  };
  // A song state waiting for the feeder to take it over at its frame, with its loop head.
  struct Handover {
    std::unique_ptr<SongState> state;
    std::unique_ptr<SongState> loopHead;
  };
  static void renderLive(void* context, float* frames, std::uint32_t count);
  void render(float* frames, std::uint32_t count);
  void takeState(const SongState& state);
  void playFrom(const SongState& state, std::uint64_t frame, bool replaceQueued = false);
  void cancelJoin();
  // The song's state at `frame` can be worked out without waiting: no start job, loop head or
  // cache load to wait for, and a snapshot (or the loop's head) near enough before it.
  bool stateAtOnce(std::uint64_t frame);
  // The frame of the last snapshot at or before `frame` (0: the song's start).
  std::uint64_t nearestSnapshotFrame(std::uint64_t frame) const;
  void ensureLoopHead();
  std::unique_ptr<SongState> runForward(std::unique_ptr<SongState> state, std::uint64_t frame);
  std::unique_ptr<SongState> stateAt(std::uint64_t frame);
  void startPass();
  void saveUnsavedSnapshots();
  void waitForCache();
  bool loadSong(std::vector<std::uint8_t> bytes, const std::string& path, std::unique_ptr<Song>* song,
                std::string* error, bool* sourceError);
  void switchSong(std::unique_ptr<Song> song);

  SongBytes builtIn_;
  std::unique_ptr<Song> fileSong_;  // the selected file, until start() plays it
  std::unique_ptr<Song> song_;      // the song playing
  std::unique_ptr<Song> retired_;   // the song before a switch, until the feeder has left it
  std::string sourcePath_;
  bool watching_ = false;
  std::int64_t sourceModified_ = 0, sourceSize_ = 0;
  std::uint64_t lastLook_ = 0;
  bool parsed_ = false;
  std::unique_ptr<Synth> synth_;
  MusicPlayer player_;
  SongSnapshots snapshots_;
  std::string cachePath_;
  std::size_t snapshotsSaved_ = 0;  // snapshots the cache file holds (as loaded or last written)
  bool streamOpen_ = false;
  bool stoppedForGood_ = false;

  // Feeder side (under the stream lock): the song frame rendered next, the loop and its head
  // state, and a state to take over.
  std::uint64_t liveFrame_ = 0;
  std::uint64_t loopStart_ = 0, loopEnd_ = 0;  // loopEnd_ 0: no loop
  std::unique_ptr<SongState> loopHead_;
  Handover handover_;
  std::future<std::unique_ptr<SongState>> startJob_;  // the start state, while the scenes prepare
  std::shared_future<void> cacheJob_;                 // reading the cache, then the pass

  std::uint64_t startJobFrame_ = 0;
  // The loop's head as the start job passed it (written by the job, read after its result).
  std::unique_ptr<SongState> startJobHead_;
  // Joining the clock (main thread): wanted until the music has joined.
  bool joinWanted_ = false;
  bool loopHeadFromStart_ = false;  // the loop's head is to come from the start job (main thread)
  std::atomic<bool> stopJob_{false};  // the start job ends early (shutdown, a join for an earlier frame)
  // The start job's render speed (song frames a second), measured for the lead of the next job.
  std::atomic<double> forwardSpeed_{40.0 * kMusicSampleRate};
  // Feeder side: the stream byte before which the feeder plays silence while a joined song waits.
  bool holding_ = false;
  std::uint32_t holdUntil_ = 0;
  std::atomic<bool> handoverTaken_{false};

  // Stream byte offset at which the song's first frame was rendered, and the bytes of show time
  // skipped before it (the start time).
  std::uint32_t songStartPosition_ = 0;
  std::int64_t skippedBytes_ = 0;
  // Song position reads compared with the device's own count of bytes played.
  std::uint64_t clockReads_ = 0;
  double clockOffsetSum_ = 0.0;
  double clockOffsetMax_ = 0.0;
};
