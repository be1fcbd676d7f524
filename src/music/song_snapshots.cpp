// The snapshot store: the pass, seeks, compression (zlib) and the keep rule after a recompile.
#include "music/song_snapshots.h"

#if VEXTAL_HAVE_ZLIB
#include <zlib.h>
#endif

#include <algorithm>
#include <cstring>

namespace {

#if VEXTAL_HAVE_ZLIB
// Makes jumps in a song cheap by storing its playing state at regular frames and rendering on from
// the nearest one. runPass and advance move a SongState forward and offer it to keepSnapshot at
// interval points; seek picks an entry, restores it and advances the rest. Entries stay sorted by
// frame, without duplicates, on multiples of interval_, and the mutex covers them together with
// the interval and byte total. Calls that replace the song or the whole set stop the pass first. A
// state that cannot be packed gives null here and is not stored.
std::shared_ptr<const std::vector<std::uint8_t>> compressBytes(const std::vector<std::uint8_t>& raw) {
  uLongf size = compressBound(uLong(raw.size()));
  auto packed = std::make_shared<std::vector<std::uint8_t>>(size);
  // Level 1: the states are mostly silent lines and pack about eightfold at any level.
  if (compress2(packed->data(), &size, raw.data(), uLong(raw.size()), 1) != Z_OK) return nullptr;
  // compress2 has set size to the bytes really written; until here the vector had the worst-case
  // length.
  packed->resize(size);
  packed->shrink_to_fit();
  return packed;
}

bool uncompressBytes(const std::vector<std::uint8_t>& packed, std::vector<std::uint8_t>* raw, std::size_t size) {
  raw->resize(size);
  uLongf got = uLongf(size);
  // got goes in as the room available and comes out as the bytes produced, so a state of another
  // length is refused.
  return uncompress(raw->data(), &got, packed.data(), uLong(packed.size())) == Z_OK && got == size;
}
#else
std::shared_ptr<const std::vector<std::uint8_t>> compressBytes(const std::vector<std::uint8_t>& raw) {
  return std::make_shared<const std::vector<std::uint8_t>>(raw);
}

bool uncompressBytes(const std::vector<std::uint8_t>& packed, std::vector<std::uint8_t>* raw, std::size_t size) {
  if (packed.size() != size) return false;
  *raw = packed;
  return true;
}
#endif

bool sameBytes(const std::uint8_t* a, std::size_t an, const std::uint8_t* b, std::size_t bn) {
  // The test for 0 keeps memcmp away from pointers that may be null.
  return an == bn && (an == 0 || std::memcmp(a, b, an) == 0);
}

bool sameTexts(const SongImage& a, const SongImage& b) {
  for (int k = 0; k < kTextSlots; ++k) {
    // A slot that is null in just one image counts as a change; two null slots are equal and skip
    // strcmp.
    if (!a.texts[k] != !b.texts[k]) return false;
    if (a.texts[k] && std::strcmp(a.texts[k], b.texts[k]) != 0) return false;
  }
  return true;
}

}  // namespace

void SongState::startSong(const SongImage* image, std::uint32_t silencedChannels) {
  player.silencedChannels = silencedChannels;
  player.attach(image, &synth);
  player.restart();
  frame = 0;
}

void SongSnapshots::bind(const SongImage* image, std::uint64_t passEnd, std::uint32_t silencedChannels) {
  // Must come before the lock: the pass takes mutex_ itself, so joining it while holding the mutex
  // could wait forever.
  stopPass();
  std::lock_guard<std::mutex> lock(mutex_);
  image_ = image;
  passEnd_ = passEnd;
  silencedChannels_ = silencedChannels;
  entries_.clear();
  interval_ = kFirstInterval;
  storedBytes_ = 0;
  complete_.store(false);
}

std::uint64_t SongSnapshots::interval() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return interval_;
}

void SongSnapshots::keepSnapshot(const SongState& state) {
  // Frame 0 needs no snapshot, since seek can start the song afresh.
  if (state.frame == 0 || state.frame > passEnd_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state.frame % interval_ != 0) return;
    auto at = std::lower_bound(entries_.begin(), entries_.end(), state.frame,
                               [](const Entry& e, std::uint64_t f) { return e.frame < f; });
    if (at != entries_.end() && at->frame == state.frame) return;
  }
  // Saving and packing run without the lock, so other threads are not held up by them.
  std::vector<std::uint8_t> raw;
  Entry entry;
  entry.frame = state.frame;
  state.player.saveState(&raw);
  entry.player = std::make_shared<const std::vector<std::uint8_t>>(raw);
  state.synth.saveState(&raw);
  entry.synth = compressBytes(raw);
  if (!entry.synth) return;
  // Both tests are repeated because another thread may have doubled the interval or stored this
  // frame while the lock was free.
  std::lock_guard<std::mutex> lock(mutex_);
  if (state.frame % interval_ != 0) return;  // thinned meanwhile
  auto at = std::lower_bound(entries_.begin(), entries_.end(), entry.frame,
                             [](const Entry& e, std::uint64_t f) { return e.frame < f; });
  if (at != entries_.end() && at->frame == entry.frame) return;
  storedBytes_ += entry.bytes();
  entries_.insert(at, std::move(entry));
  // Over the limit: every other snapshot goes and the interval doubles.
  while (storedBytes_ > kStoredLimit && !entries_.empty()) {
    // With entries at 3, 6, 9 and 12 seconds and an interval of 3, the new interval 6 leaves 6 and
    // 12. The new entry can be dropped as well, and the loop repeats until the rest fits.
    interval_ *= 2;
    std::vector<Entry> kept;
    storedBytes_ = 0;
    for (Entry& e : entries_) {
      if (e.frame % interval_ != 0) continue;
      storedBytes_ += e.bytes();
      kept.push_back(std::move(e));
    }
    entries_ = std::move(kept);
  }
}

bool SongSnapshots::restore(const Entry& entry, SongState& state) const {
  std::vector<std::uint8_t> raw;
  if (!uncompressBytes(*entry.synth, &raw, sizeof(Synth)) || !state.synth.loadState(raw.data(), raw.size()))
    return false;
  // The entry may date from an earlier image that keepUnchanged replaced, so the synthesizer is
  // given the patch bank and texts of the present one.
  state.synth.rebindSong(image_->patchBank, image_->texts);
  // A failure here leaves state half loaded; seek then starts the song over.
  if (!state.player.loadState(entry.player->data(), entry.player->size(), image_, &state.synth)) return false;
  state.frame = entry.frame;
  return true;
}

void SongSnapshots::advance(SongState& state, std::uint64_t frames, float* out, bool keep) {
  constexpr std::uint32_t kChunk = 4096;
  std::uint64_t step = interval();
  while (frames > 0) {
    // Up to the next interval point, in chunks.
    std::uint64_t toPoint = step - state.frame % step;
    std::uint32_t n = std::uint32_t(std::min<std::uint64_t>({frames, toPoint, kChunk}));
    if (out) {
      state.player.render(out, n);
      out += std::size_t(n) * 2;
    } else {
      state.player.skipFrames(n);
    }
    state.frame += n;
    frames -= n;
    if (keep && state.frame % step == 0) {
      keepSnapshot(state);
      // keepSnapshot may just have doubled the interval.
      step = interval();
    }
  }
}

std::uint64_t SongSnapshots::seek(std::uint64_t frame, SongState& state, bool keep) {
  // A copy, whose shared pointers keep the bytes alive after the lock is released, even if the
  // entry is thinned out meanwhile.
  Entry nearest;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto at = std::upper_bound(entries_.begin(), entries_.end(), frame,
                               [](std::uint64_t f, const Entry& e) { return f < e.frame; });
    // The entry before the first later one: with entries at 100 and 200, frame 200 takes 200,
    // frame 150 takes 100 and frame 50 finds none.
    if (at != entries_.begin()) nearest = *(at - 1);
  }
  if (!nearest.synth || !restore(nearest, state)) state.startSong(image_, silencedChannels_);
  // Cannot wrap, as the state now stands at frame 0 or at an entry no later than frame.
  std::uint64_t forward = frame - state.frame;
  state.player.ready.store(0);
  advance(state, forward, nullptr, keep);
  return forward;
}

void SongSnapshots::startPass(std::function<void()> onDone) {
  // An earlier thread has to be joined first, since assigning to a std::thread that is still
  // joinable ends the program.
  stopPass();
  if (!image_ || complete_.load()) return;
  stopping_.store(false);
  pass_ = std::thread([this, onDone] { runPass(onDone); });
}

void SongSnapshots::stopPass() {
  stopping_.store(true);
  // The pass looks at the flag only between calls of advance, so this can wait for up to an
  // interval of rendering. onDone runs on the pass thread and must not come back here, because a
  // thread cannot join itself.
  if (pass_.joinable()) pass_.join();
  stopping_.store(false);
}

void SongSnapshots::runPass(std::function<void()> onDone) {
  auto state = std::make_unique<SongState>();
  // From the last snapshot held: what is before it was covered already.
  std::uint64_t last = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!entries_.empty()) last = entries_.back().frame;
  }
  seek(last, *state);
  state->player.ready.store(1);
  while (!stopping_.load() && state->frame < passEnd_) {
    std::uint64_t step = interval();
    // Stops at the next interval point or the pass end. With a step of 100 and an end of 250 the
    // stops are 100, 200 and 250, and the last one stores nothing.
    advance(*state, std::min(step - state->frame % step, passEnd_ - state->frame), nullptr, true);
  }
  if (stopping_.load()) return;
  // Set before onDone, so the callback already sees complete() as true.
  complete_.store(true);
  if (onDone) onDone();
}

std::vector<SongSnapshots::Entry> SongSnapshots::entries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_;
}

void SongSnapshots::adopt(std::vector<Entry> entries, std::uint64_t interval, bool complete) {
  stopPass();
  std::lock_guard<std::mutex> lock(mutex_);
  // An interval of 0 would divide by zero below; the present entries then stay as they are.
  if (interval == 0) return;
  // The duplicate test below compares neighbours only, and the binary searches elsewhere rely on
  // this order.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.frame < b.frame; });
  entries_.clear();
  storedBytes_ = 0;
  for (Entry& e : entries) {
    if (!e.player || !e.synth || e.frame == 0 || e.frame % interval != 0 || e.frame > passEnd_) continue;
    if (!entries_.empty() && entries_.back().frame == e.frame) continue;
    // Stops at the limit instead of thinning, so the earliest snapshots are the ones taken.
    if (storedBytes_ + e.bytes() > kStoredLimit) break;
    storedBytes_ += e.bytes();
    entries_.push_back(std::move(e));
  }
  interval_ = interval;
  complete_.store(complete && !entries_.empty());
}

std::size_t SongSnapshots::keepUnchanged(const SongImage* image) {
  stopPass();
  std::lock_guard<std::mutex> lock(mutex_);
  const SongImage* old = image_;
  image_ = image;
  // Even if every snapshot survives, a new pass has to run on from the last one.
  complete_.store(false);
  // Reads the old image, which must therefore still exist during this call. A difference in any of
  // these drops all snapshots; changed events are left to moveTo below.
  bool sameSetup = old && image && old->ticksPerQuarter == image->ticksPerQuarter &&
                   sameBytes(old->patchBank, old->patchBankSize, image->patchBank, image->patchBankSize) &&
                   sameBytes(old->globals, old->globalsSize, image->globals, image->globalsSize) &&
                   sameTexts(*old, *image);
  std::size_t kept = 0;
  if (sameSetup) {
    // A snapshot's cursors only move on, so the ones that hold form a prefix. A kept snapshot's
    // player is stored as moved to the new image.
    auto player = std::make_unique<MusicPlayer>();
    std::vector<std::uint8_t> bytes;
    for (Entry& e : entries_) {
      // Ends at the first snapshot that does not fit the new image; it and the later ones are cut
      // off by the resize. The synthesizer bytes stay as they were, and restore binds them to the
      // new image.
      if (!player->loadState(e.player->data(), e.player->size(), old, nullptr) || !player->moveTo(image)) break;
      player->saveState(&bytes);
      e.player = std::make_shared<const std::vector<std::uint8_t>>(bytes);
      ++kept;
    }
  }
  entries_.resize(kept);
  // Counted afresh, because entries were dropped and the player bytes were written anew.
  storedBytes_ = 0;
  for (const Entry& e : entries_) storedBytes_ += e.bytes();
  return kept;
}
