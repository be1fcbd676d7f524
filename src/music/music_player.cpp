// The song player's steps and renderer. Ticks and sample counts are 64-bit; the division
// remainder carries one sample whenever it reaches the divisor, so positions follow
// ticks x tempoFactor / sampleDivisor exactly, rounded down. Data bytes are masked to 7 bits.
#include "music/music_player.h"

#include <algorithm>
#include <cstring>

#include "music/song_timing.h"
#include "music/synth.h"

void MusicPlayer::attach(const SongImage* image, Synth* synth) {
  ready.store(0);
  state.store(kStopped);
  image_ = image;
  synth_ = synth;
  initialise();
  ready.store(1);
}

namespace {
// A list of events as the cursor reads it: event i's delta and its values, in any list kind.
struct ListView {
  std::uint32_t count = 0;
  int planes = 0;
  const EventList* list = nullptr;
  const TempoTrack* tempo = nullptr;
  std::uint32_t delta(std::uint32_t i) const { return list ? list->delta(i) : tempo->delta(i); }
  bool sameEvent(const ListView& o, std::uint32_t i) const {
    if (delta(i) != o.delta(i)) return false;
    if (tempo) {
      if (tempo->tempo(i) != o.tempo->tempo(i)) return false;
      for (int p = 0; p < 3; ++p)
        if (tempo->signature(p, i) != o.tempo->signature(p, i)) return false;
      return true;
    }
    for (int p = 0; p < planes; ++p)
      if (list->value(p, i) != o.list->value(p, i)) return false;
    return true;
  }
};

ListView viewOf(const EventList& list, int planes) { return {list.count, planes, &list, nullptr}; }
ListView viewOf(const TempoTrack& track) { return {track.count, 0, nullptr, &track}; }

// A cursor at `index` whose next event is due at `next` (for an exhausted list: the tick of its
// last event, or 0) moves from list `a` to list `b`. It holds when every event before the cursor
// is the same; when the event at the cursor differs (or one list ends there), its new tick must
// not come before the player's next step `nextStep`, and *next becomes that tick. False: the
// cursor cannot move.
bool moveCursor(const ListView& a, const ListView& b, std::uint32_t index, std::uint64_t* next,
                std::uint64_t nextStep) {
  std::uint32_t common = std::min(a.count, b.count);
  std::uint32_t k = 0;
  while (k < common && a.sameEvent(b, k)) ++k;
  if (k == a.count && k == b.count) return true;  // the same list
  if (k > index) return true;                     // the first difference lies beyond the cursor
  if (k < index) return false;                    // an event already delivered changed
  if (k < b.count && k < a.count && a.delta(k) == b.delta(k)) return true;  // only its values
  if (k >= b.count) return true;  // the new list ends at the cursor: nothing more to deliver
  std::uint64_t before = k == 0 ? 0 : (k < a.count ? *next - a.delta(k) : *next);
  std::uint64_t tick = before + b.delta(k);
  if (tick < nextStep) return false;
  *next = tick;
  return true;
}
}  // namespace

bool MusicPlayer::moveTo(const SongImage* image) {
  if (!image_ || !image || image->ticksPerQuarter != image_->ticksPerQuarter) return false;
  // A finished song has no next step to wait for: nothing added to it can be scheduled.
  std::uint64_t nextStep = nextTick_;
  std::uint64_t tempoNext = tempoNext_;
  if (!moveCursor(viewOf(image_->tempo), viewOf(image->tempo), tempoIndex_, &tempoNext, nextStep)) return false;
  std::uint64_t next[kSongChannels][kListsPerChannel];
  for (int c = 0; c < kSongChannels; ++c) {
    for (int l = 0; l < kListsPerChannel; ++l) {
      const Stream& s = streams_[c][l];
      EventList none;
      const EventList& a = image_->channels[c].used ? image_->channels[c].lists[l] : none;
      const EventList& b = image->channels[c].used ? image->channels[c].lists[l] : none;
      next[c][l] = s.next;
      if (!moveCursor(viewOf(a, songListValues(l)), viewOf(b, songListValues(l)), s.index, &next[c][l], nextStep))
        return false;
    }
  }
  tempoNext_ = tempoNext;
  for (int c = 0; c < kSongChannels; ++c)
    for (int l = 0; l < kListsPerChannel; ++l) streams_[c][l].next = next[c][l];
  rebind(image);
  return true;
}

void MusicPlayer::rebind(const SongImage* image) {
  image_ = image;
  for (int c = 0; c < kSongChannels; ++c)
    for (int l = 0; l < kListsPerChannel; ++l)
      streams_[c][l].list = image->channels[c].used ? image->channels[c].lists[l] : EventList();
}

void MusicPlayer::saveState(std::vector<std::uint8_t>* bytes) const {
  bytes->resize(sizeof(MusicPlayer));
  std::memcpy(bytes->data(), static_cast<const void*>(this), sizeof(MusicPlayer));
}

bool MusicPlayer::loadState(const std::uint8_t* bytes, std::size_t size, const SongImage* image, Synth* synth) {
  if (size != sizeof(MusicPlayer) || !image) return false;
  EventTap tap = tap_;
  void* tapContext = tapContext_;
  std::memcpy(static_cast<void*>(this), bytes, sizeof(MusicPlayer));
  tap_ = tap;
  tapContext_ = tapContext;
  synth_ = synth;
  rebind(image);
  return true;
}

void MusicPlayer::initialise() {
  sampleDivisor_ = songSampleDivisor(image_->ticksPerQuarter);
  nextTick_ = kNever;
  currentTick_ = 0;
  tempoIndex_ = 0;
  if (image_->tempo.count > 0) {
    tempoNext_ = image_->tempo.delta(0);
    nextTick_ = tempoNext_;
  }
  for (int c = 0; c < kSongChannels; ++c) {
    for (int l = 0; l < kListsPerChannel; ++l) {
      Stream& s = streams_[c][l];
      s = Stream();
      if (!image_->channels[c].used) continue;
      s.list = image_->channels[c].lists[l];
      if (s.list.count > 0) {
        s.next = s.list.delta(0);
        nextTick_ = std::min(nextTick_, s.next);
      }
    }
  }
  tempoFactor_ = songTempoFactor(kDefaultMicrosecondsPerQuarter);  // until the first tempo event
  timeSignature_[0] = 4;
  timeSignature_[1] = 4;
  timeSignature_[2] = 8;
  samplesToNext_ = kNever;
  remainder_ = 0;
  samplePosition_ = 0;
  eventBytes_ = 0;
  lastStatus_ = -1;
  std::memset(globals_, 0, sizeof globals_);
  std::memcpy(globals_, image_->globals, std::min<std::size_t>(image_->globalsSize, sizeof globals_));
  if (synth_) {
    synth_->initialise(image_->patchBank, image_->patchBankSize, int(kMusicSampleRate));
    synth_->setGlobals(globals_);
    synth_->setTexts(image_->texts);
  }
}

void MusicPlayer::stop() {
  if (ready.load()) state.store(kStopped);
}

void MusicPlayer::restart(bool publish) {
  if (!image_) return;
  stop();
  ready.store(0);
  initialise();
  remainder_ = 0;
  if (nextTick_ == kNever) {
    samplesToNext_ = kNever;
    state.store(kSongEnded);
  } else {
    // The first step waits for the first event's tick like every later one.
    computeSamplesToNext(nextTick_ - currentTick_);
    state.store(kPlaying);
  }
  if (publish) ready.store(1);
}

void MusicPlayer::computeSamplesToNext(std::uint64_t delta) {
  // delta < 2^25 and tempoFactor < 2^32: the product fits in 64 bits.
  std::uint64_t product = delta * tempoFactor_;
  std::uint64_t samples = product / sampleDivisor_;
  remainder_ += product % sampleDivisor_;
  if (remainder_ >= sampleDivisor_) {
    remainder_ -= sampleDivisor_;
    ++samples;
  }
  samplesToNext_ = samples;
}

void MusicPlayer::flushEvents() {
  events_[eventBytes_] = kEventEnd;
  if (tap_) tap_(tapContext_, events_, eventBytes_, samplePosition_);
  if (synth_) synth_->processEvents(events_);
  eventBytes_ = 0;
  lastStatus_ = -1;
}

void MusicPlayer::writeMessage(std::uint8_t status, const std::uint8_t* data, int count) {
  // Room for the status, the data and the terminator, else the buffer goes to the synthesizer.
  if (eventBytes_ + 1 + std::size_t(count) + 1 > kEventBufferBytes) flushEvents();
  if (int(status) != lastStatus_) {
    events_[eventBytes_++] = status;
    lastStatus_ = status;
  }
  for (int i = 0; i < count; ++i) events_[eventBytes_++] = std::uint8_t(data[i] & 0x7F);
}

void MusicPlayer::deliverDue(Stream& s, std::uint8_t status, int controller, bool all) {
  while (s.index < s.list.count && s.next == currentTick_) {
    std::uint8_t data[3];
    int n = 0;
    if (controller > 0) data[n++] = std::uint8_t(controller);
    int values = controller > 0 ? 1 : (status & 0xF0) == 0xC0 ? 1 : 2;
    for (int v = 0; v < values; ++v) {
      s.value[v] = std::uint8_t(s.value[v] + s.list.value(v, s.index));
      data[n++] = s.value[v];
    }
    const bool silenced = (status & 0xF0) == 0x90 && data[1] != 0 && (silencedChannels >> (status & 0x0F) & 1u);
    if (!silenced) writeMessage(status, data, n);
    ++s.index;
    if (s.index < s.list.count) s.next = currentTick_ + s.list.delta(s.index);
    if (!all) break;
  }
  if (s.index < s.list.count) nextTick_ = std::min(nextTick_, s.next);
}

void MusicPlayer::advanceEvents() {
  currentTick_ = nextTick_;
  nextTick_ = kNever;
  eventBytes_ = 0;
  lastStatus_ = -1;
  const TempoTrack& tempo = image_->tempo;
  if (tempoIndex_ < tempo.count && tempoNext_ == currentTick_) {
    tempoFactor_ = songTempoFactor(tempo.tempo(tempoIndex_));
    for (int i = 0; i < 3; ++i) timeSignature_[i] = tempo.signature(i, tempoIndex_);
    ++tempoIndex_;
    if (tempoIndex_ < tempo.count) tempoNext_ = currentTick_ + tempo.delta(tempoIndex_);
  }
  if (tempoIndex_ < tempo.count) nextTick_ = tempoNext_;
  for (int c = 0; c < kSongChannels; ++c) {
    if (!image_->channels[c].used) continue;
    std::uint8_t ch = std::uint8_t(c);
    deliverDue(streams_[c][kProgramList], std::uint8_t(0xC0 | ch), 0, false);
    for (int k = 0; k < 7; ++k) deliverDue(streams_[c][kControllerList1 + k], std::uint8_t(0xB0 | ch), k + 1, false);
    deliverDue(streams_[c][kBendList], std::uint8_t(0xE0 | ch), 0, false);
    deliverDue(streams_[c][kNoteList], std::uint8_t(0x90 | ch), 0, true);
  }
  flushEvents();
  if (nextTick_ == kNever) {
    std::uint32_t playing = kPlaying;
    // Only a playing song ends; a stop made meanwhile stays a stop.
    state.compare_exchange_strong(playing, kSongEnded);
  }
}

void MusicPlayer::renderSynth(float* out, std::uint32_t frames) {
  if (synth_) {
    synth_->renderFrames(out, int(frames), nullptr, 0);
  } else {
    std::fill_n(out, std::size_t(frames) * 2, 0.0f);
  }
}

void MusicPlayer::renderPlaying(float* buffer, std::uint32_t frames) {
  std::uint32_t remaining = frames;
  float* out = buffer;
  while (remaining > 0) {
    std::uint32_t n = std::uint32_t(std::min<std::uint64_t>(remaining, samplesToNext_));
    if (n > 0) {
      renderSynth(out, n);
      if (samplesToNext_ != kNever) samplesToNext_ -= n;
      remaining -= n;
      out += std::size_t(n) * 2;
      samplePosition_ += n;
    }
    if (samplesToNext_ == 0) {
      advanceEvents();
      if (state.load() == kPlaying) {
        computeSamplesToNext(nextTick_ - currentTick_);
      } else {
        samplesToNext_ = kNever;
      }
    }
  }
}

void MusicPlayer::render(float* buffer, std::uint32_t frames) {
  if (!buffer) return;
  bool isReady = ready.load() != 0;
  std::uint32_t s = state.load();
  if (isReady && s == kPlaying) {
    renderPlaying(buffer, frames);
  } else if (isReady && s != kStopped) {
    renderSynth(buffer, frames);  // the song has ended: tails ring out
  } else {
    std::fill_n(buffer, std::size_t(frames) * 2, 0.0f);
  }
}

void MusicPlayer::skipFrames(std::uint64_t frames) {
  float scratch[2 * 4096];
  while (frames > 0) {
    std::uint32_t n = std::uint32_t(std::min<std::uint64_t>(frames, 4096));
    if (state.load() == kPlaying) {
      renderPlaying(scratch, n);
    } else if (state.load() == kSongEnded) {
      renderSynth(scratch, n);
    } else {
      break;
    }
    frames -= n;
  }
}

void renderMusic(void* context, float* buffer, std::uint32_t frames) {
  if (context) static_cast<MusicPlayer*>(context)->render(buffer, frames);
}
