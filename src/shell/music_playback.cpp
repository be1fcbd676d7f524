// The show's music playback: song choice and sources, player and synthesizer on the audio stream,
// exact seeks from snapshots, the loop, the watched source, and the song clock with its
// statistics.
#include "shell/music_playback.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "music/synth.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "shell/snapshot_cache.h"
#include "song_source.h"

namespace {
std::uint64_t framesOf(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0.0) return 0;
  return std::uint64_t(std::llround(seconds * kMusicSampleRate));
}

bool readBytes(const std::string& path, std::vector<std::uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  try {  // a read error (EIO, or a directory after all) throws from the stream buffer
    bytes->assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  } catch (const std::exception&) {
    return false;
  }
  return !in.bad();
}
}  // namespace

namespace {
// How far past what the device has taken a pause, resume or join replaces the queued audio: the
// time that rendering the replacement takes (46 ms).
constexpr std::uint32_t kReplaceLead = 8192;
// A resume works the song's state out at once when that takes less than this (seconds); else
// the music joins the clock as a start does.
constexpr double kResumeAtOnce = 0.25;
// How far the stream's position may lag the device's before it counts as stale: 20 ms.
constexpr std::uint32_t kStaleStreamPosition = 3528;
}  // namespace

std::uint64_t showSongFrames() { return std::uint64_t(std::ceil(double(kShowEnd) * kMusicSampleRate)); }

MusicPlayback::MusicPlayback(SongBytes builtIn) : builtIn_(builtIn) {}

// The body runs before the members go: the feeder is joined while the player and synthesizer
// it renders are still alive.
MusicPlayback::~MusicPlayback() { shutdown(); }

bool MusicPlayback::loadSong(std::vector<std::uint8_t> bytes, const std::string& path, std::unique_ptr<Song>* song,
                             std::string* error, bool* sourceError) {
  auto loaded = std::make_unique<Song>();
  std::string problem;
  SongImage check;
  if (parseSongImage(bytes.data(), bytes.size(), &check, &problem)) {
    loaded->bytes = std::move(bytes);
  } else if (std::find(bytes.begin(), bytes.end(), std::uint8_t(0)) == bytes.end()) {
    // No zero byte: text, so a song source.
    std::string text(bytes.begin(), bytes.end());
    std::string compileError = compileSongSource(text, path, &loaded->bytes);
    if (!compileError.empty()) {
      if (error) *error = compileError;
      if (sourceError) *sourceError = true;
      return false;
    }
    if (!parseSongImage(loaded->bytes.data(), loaded->bytes.size(), &check, &problem)) {
      if (error) *error = path + ": the compiled song does not parse: " + problem;
      return false;
    }
  } else {
    if (error) *error = "song image '" + path + "': " + problem;
    return false;
  }
  loaded->view = {loaded->bytes.data(), loaded->bytes.size()};
  parseSongImage(loaded->view.data, loaded->view.size, &loaded->image, &problem);
  *song = std::move(loaded);
  return true;
}

bool MusicPlayback::selectSongFile(const std::string& path, std::string* error, bool* sourceError) {
  if (sourceError) *sourceError = false;
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    if (error) *error = "cannot read the song image or source '" + path + "': it is a directory";
    return false;
  }
  std::vector<std::uint8_t> bytes;
  if (!readBytes(path, &bytes)) {
    if (error) *error = "cannot read the song image or source '" + path + "'";
    return false;
  }
  SongImage check;
  bool image = parseSongImage(bytes.data(), bytes.size(), &check, nullptr);
  if (!loadSong(std::move(bytes), path, &fileSong_, error, sourceError)) return false;
  sourcePath_ = image ? "" : path;
  if (!sourcePath_.empty()) platform::fileChangeStamp(path, &sourceModified_, &sourceSize_);
  return true;
}

SongBytes MusicPlayback::selectedSong() const {
  if (song_ && song_->view.data) return song_->view;
  if (fileSong_) return fileSong_->view;
  return builtIn_;
}

void MusicPlayback::startPass() {
  std::string path = cachePath_;
  SongSnapshots* store = &snapshots_;
  snapshots_.startPass([path, store] { saveSnapshotCache(path, *store, nullptr); });
}

void MusicPlayback::saveUnsavedSnapshots() {
  // A pass that got to the end wrote the file itself.
  std::size_t held = snapshots_.entries().size();
  if (!parsed_ || cachePath_.empty() || snapshots_.complete() || held <= snapshotsSaved_) return;
  saveSnapshotCache(cachePath_, snapshots_, nullptr);
  snapshotsSaved_ = held;
}

bool MusicPlayback::start(bool openStream, const AudioOpenConfig& config, std::string* note) {
  shutdown();
  player_.ready.store(0);
  player_.state.store(kStopped);
  stoppedForGood_ = false;
  if (fileSong_) {
    song_ = std::move(fileSong_);
  } else if (!song_) {
    song_ = std::make_unique<Song>();
    song_->view = builtIn_;
  }
  std::string problem;
  parsed_ = parseSongImage(song_->view.data, song_->view.size, &song_->image, &problem);
  std::string result;
  if (parsed_) {
    if (!synth_) synth_ = std::make_unique<Synth>();
    player_.attach(&song_->image, synth_.get());
    // The snapshots are of the mix the player plays (its silenced channels set by the caller).
    snapshots_.bind(&song_->image, showSongFrames(), player_.silencedChannels);
    cachePath_.clear();
    snapshotsSaved_ = 0;
  } else {
    result = "the song does not parse (" + problem + "); no music";
  }
  if (openStream) {
    std::string error;
    streamOpen_ = openAudio(&MusicPlayback::renderLive, this, config, &error);
    if (!streamOpen_ && result.empty()) result = "no sound (" + error + "); the show plays silent";
  }
  // Seeks are for a song that is heard: offline pictures and a silent show leave the snapshots
  // alone. The cache is read on another thread while the window and the scenes are made.
  if (parsed_ && streamOpen_) {
    SongBytes bytes = song_->view;
    std::uint32_t silenced = player_.silencedChannels;
    cacheJob_ = std::async(std::launch::async, [this, bytes, silenced] {
      cachePath_ = snapshotCachePath(bytes, silenced);
      loadSnapshotCache(cachePath_, snapshots_);
      snapshotsSaved_ = snapshots_.entries().size();
      startPass();
    });
  }
  if (result.empty()) return true;
  if (note) *note = result;
  return false;
}

void MusicPlayback::renderLive(void* context, float* frames, std::uint32_t count) {
  static_cast<MusicPlayback*>(context)->render(frames, count);
}

void MusicPlayback::takeState(const SongState& state) {
  holding_ = false;
  *synth_ = state.synth;
  player_ = state.player;
  player_.useSynth(synth_.get());
  player_.ready.store(1);
  liveFrame_ = state.frame;
}

// Feeder thread, stream lock held.
void MusicPlayback::render(float* frames, std::uint32_t count) {
  if (!frames) return;
  if (holding_) {
    // A joined song waits for its stream byte: silence up to it. Within the callback the render
    // position is already past the frames asked for.
    std::int32_t wait = std::int32_t(holdUntil_ - (renderPosition() - count * 4)) / 4;
    std::uint32_t n = wait > 0 ? std::min(std::uint32_t(wait), count) : 0;
    std::fill_n(frames, std::size_t(n) * 2, 0.0f);
    frames += std::size_t(n) * 2;
    count -= n;
    if (std::int32_t(n) == std::max(wait, 0)) holding_ = false;
  }
  while (count > 0) {
    bool live = player_.ready.load() != 0 && player_.state.load() != kStopped;
    std::uint32_t n = count;
    if (live && handover_.state) {
      std::uint64_t at = handover_.state->frame;
      bool afterWrap = loopEnd_ > 0 && at >= loopStart_ && at < loopEnd_;
      if (at < liveFrame_ && !afterWrap) {
        handover_ = Handover();  // missed: the main thread tries again
      } else {
        if (at >= liveFrame_) n = std::uint32_t(std::min<std::uint64_t>(n, at - liveFrame_));
      }
    }
    if (live && loopEnd_ > liveFrame_) n = std::uint32_t(std::min<std::uint64_t>(n, loopEnd_ - liveFrame_));
    if (n > 0) {
      player_.render(frames, n);
      frames += std::size_t(n) * 2;
      count -= n;
      if (live) liveFrame_ += n;
    }
    if (!live) continue;
    if (handover_.state && handover_.state->frame == liveFrame_) {
      takeState(*handover_.state);
      loopHead_ = std::move(handover_.loopHead);
      handover_ = Handover();
      handoverTaken_.store(true);
    }
    if (loopEnd_ > 0 && liveFrame_ == loopEnd_ && loopHead_) takeState(*loopHead_);
  }
}

void MusicPlayback::stop() {
  stoppedForGood_ = true;
  pause();
}

void MusicPlayback::pause() {
  cancelJoin();
  lockAudio();
  player_.stop();
  handover_ = Handover();
  // The music queued and not yet heard goes too: silence from a moment on.
  replaceQueuedAudio(replaceablePosition(kReplaceLead));
  unlockAudio();
}

// From the main thread and the start job: each waits on its own copy of the shared state.
void MusicPlayback::waitForCache() {
  std::shared_future<void> job = cacheJob_;
  if (job.valid()) job.wait();
}

std::unique_ptr<SongState> MusicPlayback::stateAt(std::uint64_t frame) {
  waitForCache();
  auto state = std::make_unique<SongState>();
  if (loopHead_ && loopHead_->frame == frame) {
    *state = *loopHead_;
  } else {
    snapshots_.seek(frame, *state);
  }
  state->player.ready.store(1);
  return state;
}

void MusicPlayback::setLoop(double startSeconds, double endSeconds, double playFromSeconds) {
  std::uint64_t a = framesOf(startSeconds), b = framesOf(endSeconds);
  std::unique_ptr<SongState> head;
  const std::uint64_t from = playFromSeconds >= 0.0 ? framesOf(playFromSeconds) : 0;
  const bool fromStart = parsed_ && b > a && playFromSeconds >= 0.0 && from >= a && from < b;
  if (!fromStart) {
    waitForCache();
    if (parsed_ && b > a) {
      head = std::make_unique<SongState>();
      snapshots_.seek(a, *head);
      head->player.ready.store(1);
    }
  }
  lockAudio();
  loopStart_ = a;
  loopEnd_ = b > a ? b : 0;
  loopHead_ = std::move(head);
  unlockAudio();
  loopHeadFromStart_ = fromStart;
}

// Before the music plays: a loop whose head was to come from the start job takes the copy the
// job kept as it passed the loop's start (the job must be done), else one worked out here.
void MusicPlayback::ensureLoopHead() {
  if (!loopHeadFromStart_) return;
  if (startJob_.valid()) startJob_.get();
  loopHeadFromStart_ = false;
  std::unique_ptr<SongState> head = std::move(startJobHead_);
  if (!head && loopEnd_ > 0) head = stateAt(loopStart_);
  if (!head) return;
  head->player.ready.store(1);
  lockAudio();
  loopHead_ = std::move(head);
  unlockAudio();
}

void MusicPlayback::prepareStart(double startSeconds) {
  if (!parsed_ || !streamOpen_ || startJob_.valid()) return;
  startJobFrame_ = framesOf(startSeconds);
  std::uint64_t frame = startJobFrame_;
  stopJob_.store(false);
  startJobHead_.reset();
  // A start in a loop whose head is still to be worked out keeps a copy as it passes the head.
  const bool keepHead = loopHeadFromStart_ && loopStart_ <= frame;
  const std::uint64_t head = loopStart_;
  startJob_ = std::async(std::launch::async, [this, frame, keepHead, head] {
    if (!keepHead) return runForward(nullptr, frame);
    std::unique_ptr<SongState> state = runForward(nullptr, head);
    if (state->frame == head) startJobHead_ = std::make_unique<SongState>(*state);
    return runForward(std::move(state), frame);
  });
}

void MusicPlayback::cancelJoin() { joinWanted_ = false; }

// Start job thread: `state` (null: the nearest snapshot, or the loop's head) rendered forward to
// `frame` in steps that look at stopJob_, measuring the speed on the way.
std::unique_ptr<SongState> MusicPlayback::runForward(std::unique_ptr<SongState> state, std::uint64_t frame) {
  waitForCache();
  if (!state || state->frame > frame) {
    state = std::make_unique<SongState>();
    const std::uint64_t nearest = nearestSnapshotFrame(frame);
    if (loopHead_ && loopHead_->frame <= frame && loopHead_->frame >= nearest) {
      *state = *loopHead_;
    } else {
      snapshots_.seek(nearest, *state);
    }
  }
  auto began = std::chrono::steady_clock::now();
  std::uint64_t forward = frame - state->frame;
  // In tenths of a second of song, so that a stop is heeded soon.
  while (state->frame < frame && !stopJob_.load())
    snapshots_.advance(*state, std::min<std::uint64_t>(frame - state->frame, kMusicSampleRate / 10), nullptr, false);
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  if (forward >= kMusicSampleRate / 2 && took > 0.0) forwardSpeed_.store(double(forward) / took);
  state->player.ready.store(1);
  return state;
}

void MusicPlayback::joinAt(double startSeconds) {
  if (!parsed_ || !streamOpen_ || stoppedForGood_) return;
  // A job on its way to this frame or an earlier one serves: the join runs its state on to the
  // clock. One bound for a later frame is stopped where it is.
  if (startJob_.valid() && startJobFrame_ > framesOf(startSeconds)) {
    stopJob_.store(true);
    startJob_.get();
  }
  if (!startJob_.valid()) prepareStart(startSeconds);
  joinWanted_ = true;
}

bool MusicPlayback::stateAtOnce(std::uint64_t frame) {
  if (startJob_.valid() || loopHeadFromStart_) return false;  // they would be waited for
  if (cacheJob_.valid() && cacheJob_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
  std::uint64_t nearest = nearestSnapshotFrame(frame);
  if (loopHead_ && loopHead_->frame <= frame) nearest = std::max(nearest, loopHead_->frame);
  return double(frame - nearest) / forwardSpeed_.load() < kResumeAtOnce;
}

std::uint64_t MusicPlayback::nearestSnapshotFrame(std::uint64_t frame) const {
  std::uint64_t nearest = 0;
  for (const SongSnapshots::Entry& e : snapshots_.entries())
    if (e.frame <= frame) nearest = e.frame;
  return nearest;
}

bool MusicPlayback::joinClock(double clockSeconds, std::uint64_t atCounter) {
  if (!joinWanted_) return playing();
  // A feeder far behind (a starved machine) leaves the stream's position where it last saw the
  // device, and the clock catches up once the feeder runs: music joined now would land off the
  // picture by that much. It joins once the position is the device's again.
  if (playPositionLag() > kStaleStreamPosition) return false;
  std::unique_ptr<SongState> state;
  if (startJob_.valid()) {
    if (startJob_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    state = startJob_.get();
    ensureLoopHead();
  }
  // The clock now, and the song frame it reads when what is rendered next is heard.
  std::uint64_t now = platform::performanceCounter();
  double clock = clockSeconds + double(now - atCounter) / double(platform::performanceFrequency());
  std::uint32_t heard = ::playPosition();
  lockAudio();
  std::uint32_t from = replaceablePosition(kReplaceLead);  // the queued silence is replaced from here
  std::int32_t ahead = std::clamp(std::int32_t(from - heard), 0, std::int32_t(kStreamBufferBytes));
  std::uint64_t needed = framesOf(clock) + std::uint64_t(ahead / 4);
  // A run forward to the clock's frame takes a while; the clock goes on meanwhile.
  std::uint64_t behind = state && state->frame < needed ? needed - state->frame : 0;
  std::uint64_t lead = framesOf(2.0 * double(behind) / forwardSpeed_.load() + 0.05);
  // Where the song lands: the state's frame, or in a loop the head at the loop's next lap.
  const SongState* land = nullptr;
  std::uint64_t landing = 0;
  if (state && state->frame >= needed && (loopEnd_ == 0 || state->frame < loopEnd_)) {
    land = state.get();
    landing = state->frame;
  } else if (loopEnd_ > 0 && loopHead_ && needed + lead >= loopEnd_) {
    std::uint64_t span = loopEnd_ - loopStart_, laps = needed > loopEnd_ ? (needed - loopEnd_ + span - 1) / span : 0;
    land = loopHead_.get();
    landing = loopEnd_ + laps * span;
  }
  if (land) {
    std::uint32_t at = from + std::uint32_t(landing - needed) * 4;
    takeState(*land);
    holding_ = true;
    holdUntil_ = at;
    replaceQueuedAudio(from);
    // The song position reads `landing` at `at`; a lap beyond the loop is folded into it.
    std::uint64_t skipped = landing >= loopEnd_ && loopEnd_ > 0 ? loopStart_ : landing;
    skippedBytes_ = std::int64_t(skipped) * 4;
    songStartPosition_ = at - std::uint32_t(landing - skipped) * 4;
    joinWanted_ = false;
  }
  unlockAudio();
  if (land) return true;
  std::uint64_t target = needed + lead;
  startJobFrame_ = target;
  startJob_ = std::async(std::launch::async, [this, target, s = std::move(state)]() mutable {
    return runForward(std::move(s), target);
  });
  return false;
}

// The feeder renders on from `state`, which stands at song frame `frame`, from the next byte it
// writes, or if `replaceQueued` from the first queued byte that can still be replaced.
void MusicPlayback::playFrom(const SongState& state, std::uint64_t frame, bool replaceQueued) {
  lockAudio();
  handover_ = Handover();
  takeState(state);
  std::uint32_t from = replaceQueued ? replaceablePosition(kReplaceLead) : renderPosition();
  songStartPosition_ = from;
  skippedBytes_ = std::int64_t(frame) * 4;
  replaceQueuedAudio(from);
  unlockAudio();
}

void MusicPlayback::restart(double startSeconds) {
  cancelJoin();
  std::unique_ptr<SongState> prepared;
  if (startJob_.valid()) prepared = startJob_.get();
  if (!parsed_ || !streamOpen_) return;
  std::uint64_t frame = framesOf(startSeconds);
  ensureLoopHead();
  std::unique_ptr<SongState> state = prepared && startJobFrame_ == frame ? std::move(prepared) : stateAt(frame);
  playFrom(*state, frame);
}

void MusicPlayback::resume(double clockSeconds) {
  cancelJoin();
  if (!parsed_ || !streamOpen_ || stoppedForGood_) return;
  if (loopEnd_ > 0 && (framesOf(clockSeconds) < loopStart_ || framesOf(clockSeconds) >= loopEnd_))
    clockSeconds = double(loopStart_) / kMusicSampleRate;
  // A state that takes a while to work out (a first-time start still on its way, no snapshot near
  // yet): the music joins the clock as a start does, while the picture runs on.
  if (!stateAtOnce(framesOf(clockSeconds))) {
    joinAt(clockSeconds);
    return;
  }
  ensureLoopHead();
  // The queued silence is replaced from a moment on: the song starts where the clock will be by
  // the time that is heard. (Should that moment move while the state is worked out, the clock
  // moves by the change; what is heard stays at the clock.)
  std::uint32_t heard = ::playPosition();
  lockAudio();
  std::uint32_t ahead = replaceablePosition(kReplaceLead) - heard;
  unlockAudio();
  if (ahead > kStreamBufferBytes) ahead = kStreamBufferBytes;
  std::uint64_t frame = framesOf(clockSeconds) + ahead / 4;
  if (loopEnd_ > 0 && frame >= loopEnd_) frame = loopStart_ + (frame - loopStart_) % (loopEnd_ - loopStart_);
  std::unique_ptr<SongState> state = stateAt(frame);
  playFrom(*state, frame, true);
}

std::uint64_t MusicPlayback::renderFrame() {
  lockAudio();
  std::uint64_t frame = liveFrame_;
  unlockAudio();
  return frame;
}

void MusicPlayback::switchSong(std::unique_ptr<Song> song) {
  waitForCache();
  snapshots_.stopPass();
  saveUnsavedSnapshots();
  snapshots_.keepUnchanged(&song->image);
  cachePath_ = streamOpen_ ? snapshotCachePath(song->view, player_.silencedChannels) : "";
  snapshotsSaved_ = 0;
  bool live = streamOpen_ && !stoppedForGood_ && player_.ready.load() != 0 && player_.state.load() != kStopped;
  if (live) {
    // The new song takes over in the rendering a little ahead of it, at the same song frame.
    // The lead grows with the time a seek takes (the rendering goes on meanwhile).
    double lead = 0.25;
    Handover last;  // the latest state worked out, for when none is in time
    for (int attempt = 0; attempt < 4; ++attempt) {
      auto began = std::chrono::steady_clock::now();
      std::uint64_t at = renderFrame() + framesOf(lead);
      Handover next;
      if (loopEnd_ > 0 && at >= loopEnd_) at = loopStart_ + (at - loopStart_) % (loopEnd_ - loopStart_);
      next.state = std::make_unique<SongState>();
      snapshots_.seek(at, *next.state);
      next.state->player.ready.store(1);
      if (loopEnd_ > 0) {
        next.loopHead = std::make_unique<SongState>();
        snapshots_.seek(loopStart_, *next.loopHead);
        next.loopHead->player.ready.store(1);
      }
      double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
      handoverTaken_.store(false);
      lockAudio();
      bool inTime = liveFrame_ <= at || (loopEnd_ > 0 && at >= loopStart_);
      if (inTime) {
        handover_ = std::move(next);
      } else {
        last = std::move(next);
      }
      unlockAudio();
      lead = 2.0 * took + 0.25;
      if (!inTime) continue;
      // The feeder takes it once its rendering gets there.
      auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(lead + 0.3);
      while (!handoverTaken_.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (handoverTaken_.load()) break;
      lockAudio();
      last = std::move(handover_);
      unlockAudio();
      if (handoverTaken_.load()) break;
    }
    lockAudio();
    handover_ = Handover();
    if (!handoverTaken_.load() && last.state) {
      // Never in time (a machine far too busy): the new song from where its state is, the clock
      // with it.
      takeState(*last.state);
      loopHead_ = std::move(last.loopHead);
      songStartPosition_ = renderPosition();
      skippedBytes_ = std::int64_t(last.state->frame) * 4;
    } else if (!handoverTaken_.load()) {
      player_.stop();  // the old song must not play on over a freed image
    }
    unlockAudio();
  } else {
    lockAudio();
    player_.stop();
    if (loopEnd_ > 0) loopHead_.reset();
    unlockAudio();
  }
  retired_ = std::move(song_);
  song_ = std::move(song);
  if (!live && loopEnd_ > 0) setLoop(double(loopStart_) / kMusicSampleRate, double(loopEnd_) / kMusicSampleRate);
  lockAudio();
  player_.rebind(&song_->image);
  unlockAudio();
  retired_.reset();
  if (streamOpen_) startPass();
}

MusicPlayback::SourceCheck MusicPlayback::checkSource(std::string* message) {
  if (!watching_ || !parsed_) return SourceCheck::Unchanged;
  std::uint64_t now = platform::performanceCounter();
  if (lastLook_ != 0 && double(now - lastLook_) < 0.25 * double(platform::performanceFrequency()))
    return SourceCheck::Unchanged;
  lastLook_ = now;
  std::int64_t modified = 0, size = 0;
  if (!platform::fileChangeStamp(sourcePath_, &modified, &size)) return SourceCheck::Unchanged;
  if (modified == sourceModified_ && size == sourceSize_) return SourceCheck::Unchanged;
  sourceModified_ = modified;
  sourceSize_ = size;
  std::vector<std::uint8_t> bytes;
  std::unique_ptr<Song> song;
  std::string error;
  if (!readBytes(sourcePath_, &bytes) || !loadSong(std::move(bytes), sourcePath_, &song, &error, nullptr)) {
    if (message) *message = (error.empty() ? "cannot read '" + sourcePath_ + "'" : error) + "; the old music plays on";
    return SourceCheck::Broken;
  }
  if (song->bytes == song_->bytes) return SourceCheck::Unchanged;
  switchSong(std::move(song));
  if (message) *message = "'" + sourcePath_ + "' recompiled; playing the new music";
  return SourceCheck::Reloaded;
}

bool MusicPlayback::playing() { return streamOpen_ && player_.ready.load() != 0 && player_.state.load() == kPlaying; }

std::int32_t MusicPlayback::playPosition() {
  // What the device itself says is heard, read just before and just after: the position read
  // should lie between the two.
  std::uint32_t before = deviceHeardPosition();
  std::uint32_t position = ::playPosition();
  std::uint32_t after = deviceHeardPosition();
  std::int32_t heard = std::int32_t(position - songStartPosition_);
  std::int32_t early = std::int32_t(position - before), late = std::int32_t(position - after);
  std::int32_t outside = early < 0 ? early : late > 0 ? late : 0;
  double offsetMs = double(outside) * 1000.0 / kStreamBytesPerSecond;
  ++clockReads_;
  clockOffsetSum_ += offsetMs;
  clockOffsetMax_ = std::max(clockOffsetMax_, std::fabs(offsetMs));
  std::int64_t bytes = skippedBytes_ + heard;
  // In a loop the rendering went back to the loop's start at its end: so does the position.
  std::int64_t a = std::int64_t(loopStart_) * 4, b = std::int64_t(loopEnd_) * 4;
  if (loopEnd_ > 0 && bytes >= b && skippedBytes_ < b) bytes = a + (bytes - a) % (b - a);
  return std::int32_t(bytes);
}

std::string MusicPlayback::statsLine() const {
  AudioStats s = audioStats();
  char line[400];
  std::snprintf(line, sizeof line,
                "audio: %llu feeder cycles, %llu frames, %llu underruns, largest pending %llu bytes (%.1f ms); "
                "clock: %llu reads, offset from the heard position mean %.3f ms, largest %.3f ms",
                (unsigned long long)s.cycles, (unsigned long long)s.framesRendered, (unsigned long long)s.underruns,
                (unsigned long long)s.maxPendingBytes, double(s.maxPendingBytes) * 1000.0 / kStreamBytesPerSecond,
                (unsigned long long)clockReads_, clockReads_ ? clockOffsetSum_ / double(clockReads_) : 0.0,
                clockOffsetMax_);
  return line;
}

void MusicPlayback::shutdown() {
  cancelJoin();
  stopJob_.store(true);
  if (startJob_.valid()) startJob_.get();
  waitForCache();
  cacheJob_ = std::shared_future<void>();
  snapshots_.stopPass();
  saveUnsavedSnapshots();
  // Only the stream this playback opened: another owner's stream is left alone.
  if (streamOpen_) closeAudio();
  streamOpen_ = false;
}
