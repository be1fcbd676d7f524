// The song source compiler: header, tempo and body passes over the tokenized lines, patterns,
// patches and texts, then the image through the image writer. Positions are converted through the
// song's tempo map: a picture-grid position (135 BPM, 4/4, 19 600 samples a beat) becomes the
// nearest tick. Any thread; no global state.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "core/show_constants.h"
#include "music/patch_layout.h"
#include "music/song_image.h"
#include "music/song_image_writer.h"
#include "music/song_timing.h"
#include "music/synth.h"
#include "song_lexer.h"
#include "song_source.h"

namespace {

using namespace song_source;

// One beat of the pictures' grid at 135 BPM, in samples: 4/9 s.
constexpr double kGridBeatSamples = show::kSampleRate * 4.0 / 9.0;
// 44 100 samples a second times 4/9 gives exactly 19 600. A change of sample rate stops the build
// here instead of quietly moving every grid position.
static_assert(kGridBeatSamples == 19600.0, "the grid beat is 19 600 samples");

// One knee of the tempo map: from this tick on, time runs at samplesPerTick until the next point.
// The sample is absolute, counted from the start of the song, so a lookup needs one point and no
// summing.
struct TempoPoint {
  std::uint64_t tick;
  double sample;
  double samplesPerTick;
};

// The meaning of v depends on the list the event goes to: note number and velocity (0 for a note
// off), the two bend bytes, or a single value with the second byte left at 0.
struct Event {
  std::uint64_t tick = 0;
  std::uint8_t v[2] = {0, 0};
  Place where;
};

// The signature bytes keep their 4, 4, 8 when the tempo line gives no signature of its own.
struct TempoEvent {
  std::uint64_t tick = 0;
  std::uint32_t tempo = 0;
  std::uint8_t sig[3] = {4, 4, 8};
  Place where;
};

// The start tick is the key in ChannelSource::spans. The off tick is exclusive, so a span may
// begin exactly where another ends.
struct NoteSpan {
  std::uint64_t off;
  Place where;
};

struct ChannelSource {
  std::vector<Event> lists[kListsPerChannel];
  // Per note number, the sounding spans by start tick; they never overlap.
  std::map<int, std::map<std::uint64_t, NoteSpan>> spans;
};

// The state of a patch block: defined is set when the block opens, which catches duplicates, and
// finished at its end, which is what lets a later patch copy it with `from`. A limit of -1 means
// none was given.
struct PatchSource {
  bool defined = false;
  bool finished = false;
  Token where;
  std::vector<std::uint8_t> voice, channel, mods;
  int limit = -1;
  std::vector<std::pair<int, std::uint8_t>> named;  // parameter index, value; applied at `end`
};

// The index counts the voice parameters first and the channel parameters after them, as
// finishPatch relies on. An unknown name gives -1, which callers use to test whether a word is a
// parameter at all.
int parameterIndex(const std::string& name) {
  for (int i = 0; i < patch::kParameterCount; ++i)
    if (name == patch::kParameterNames[i]) return i;
  return -1;
}

// True for a line outside every block that opens none; keeps the block depth across lines.
bool topLevelLine(const std::vector<Token>& l, int& depth) {
  // Reads the first word unchecked, as the other passes do, so a line must hold at least one
  // token.
  const std::string& w = l[0].text;
  if (w == "channel" || w == "patch" || w == "pattern") {
    // Depth stays 0 or 1. Blocks do not nest, and `channel` inside a patch is a line of parameter
    // bytes; counting it as a block would leave the depth too high after the patch's end.
    if (depth == 0) ++depth;
    return false;
  }
  // A stray `end` is passed over here without an error; bodyPass reports it.
  if (w == "end") {
    if (depth > 0) --depth;
    return false;
  }
  return depth == 0;
}

// Holds the state of one compile and is meant for a single run. The order of the passes matters:
// the tempo map needs the ticks per quarter, and the positions in the body need the finished map,
// wherever those lines stand in the source.
class Compiler {
 public:
  std::vector<std::uint8_t> run(const std::string& text) {
    lines_ = tokenize(text);
    headerPass();
    tempoPass();
    bodyPass();
    return assemble();
  }

 private:
  // Patterns keep pointers to these lines, so the vector must not change once bodyPass has begun.
  std::vector<std::vector<Token>> lines_;
  std::uint32_t ticksPerQuarter_ = 128;
  bool lengthGiven_ = false;
  std::uint32_t lengthTicks_ = 0;
  std::vector<TempoEvent> tempo_;
  // Holds at least the point at tick 0 once tempoPass has begun; both lookups rely on that.
  std::vector<TempoPoint> map_;
  ChannelSource channels_[kSongChannels];
  bool globalsGiven_ = false;
  std::vector<std::uint8_t> globals_;
  // Indexed by program number. Programs may be written in any order, and gaps stay undefined until
  // the check at the end of bodyPass.
  std::vector<PatchSource> patches_;
  bool rawBankGiven_ = false;
  Token rawBankAt_;
  std::vector<std::uint8_t> rawBank_;
  std::map<int, std::pair<std::string, Token>> texts_;
  bool rawSpeechGiven_ = false;
  Token rawSpeechAt_;
  std::vector<std::uint8_t> rawSpeech_;
  // Patterns: named runs of channel lines, positions relative to where they are played.
  std::map<std::string, std::pair<Token, std::vector<const std::vector<Token>*>>> patterns_;
  std::size_t events_ = 0;  // over all channels and lists
  // The origin for positions: baseBeats_ for grid positions and baseTick_ for raw ticks. Both are
  // 0 outside a played pattern, so positions there count from the start of the song.
  double baseBeats_ = 0.0;
  std::uint64_t baseTick_ = 0;
  int playDepth_ = 0;
  int shift_ = 0;  // semitones added to the notes of a pattern being played

  static void wantCount(const std::vector<Token>& l, std::size_t n, const char* usage) {
    // The error points at the first word too many, or at the last word present when some are
    // missing.
    if (l.size() != n) {
      const Token& at = l.size() > n ? l[n] : l.back();
      fail(at, std::string(l.size() > n ? "too many words; " : "missing words; ") + "usage: " + usage);
    }
  }

  bool isTopLevelKeyword(const std::string& w) const { return w == "ticks_per_quarter" || w == "length_ticks"; }

  // Runs over the whole source before any position is read, so ticks_per_quarter may stand below
  // the lines that depend on it. A second setting is refused rather than overriding the first.
  void headerPass() {
    Token tpqAt, lengthAt;
    bool tpq = false;
    int depth = 0;
    for (auto& l : lines_) {
      if (!topLevelLine(l, depth)) continue;
      const std::string& w = l[0].text;
      if (w == "ticks_per_quarter") {
        wantCount(l, 2, "ticks_per_quarter N");
        if (tpq) fail(l[0], "ticks_per_quarter is already set at " + std::to_string(tpqAt.line) + ":" + std::to_string(tpqAt.col));
        tpq = true;
        tpqAt = l[0];
        ticksPerQuarter_ = std::uint32_t(parseInteger(l[1], 1, 429496, "ticks per quarter"));
      } else if (w == "length_ticks") {
        wantCount(l, 2, "length_ticks N");
        if (lengthGiven_)
          fail(l[0], "length_ticks is already set at " + std::to_string(lengthAt.line) + ":" + std::to_string(lengthAt.col));
        lengthGiven_ = true;
        lengthAt = l[0];
        lengthTicks_ = std::uint32_t(parseInteger(l[1], 0, 0xFFFFFFFFll, "length in ticks"));
      }
    }
  }

  // The tempo map grows by one point per tempo event (in time order), and is searched by halving.
  void extendMap(const TempoEvent& e) {
    // The old rate applies up to the new event. From a point at tick 100 and sample 2000 with 10
    // samples a tick, an event at tick 150 falls at sample 2500. This must be worked out before
    // push_back, which can move the storage that `last` refers to.
    const TempoPoint& last = map_.back();
    double sample = last.sample + double(e.tick - last.tick) * last.samplesPerTick;
    double spt = songSamplesPerTick(ticksPerQuarter_, e.tempo);
    // Only the first tempo event can meet this case, against the starting point, because tempoPass
    // refuses a tick equal to that of the event before.
    if (e.tick == last.tick) {
      map_.back().samplesPerTick = spt;  // a tempo at tick 0 replaces the initial 120 BPM
    } else {
      map_.push_back({e.tick, sample, spt});
    }
  }

  // The last point at or before `tick`; ticks and samples both rise along the map.
  double sampleOfTick(double tick) const {
    // The search starts at the second point, so `after - 1` exists even for a tick before the
    // first tempo change. A tick equal to a point's own takes that point, and with it the new
    // rate.
    auto after = std::upper_bound(map_.begin() + 1, map_.end(), tick,
                                  [](double t, const TempoPoint& q) { return t < double(q.tick); });
    const TempoPoint& p = *(after - 1);
    return p.sample + (tick - double(p.tick)) * p.samplesPerTick;
  }

  // The inverse of sampleOfTick, by the same search on the other column. From a point at tick 150
  // and sample 2500 with 5 samples a tick, sample 2600 gives tick 170.
  double tickOfSample(double sample) const {
    auto after = std::upper_bound(map_.begin() + 1, map_.end(), sample,
                                  [](double s, const TempoPoint& q) { return s < q.sample; });
    const TempoPoint& p = *(after - 1);
    return double(p.tick) + (sample - p.sample) / p.samplesPerTick;
  }

  std::uint64_t roundTick(const Token& t, double tick) const {
    // Written as a negated comparison so that a NaN is refused too. The range is tested before
    // rounding, so llround gets a value it can represent.
    if (!(tick >= 0.0) || tick > double(kLastSongTick))
      fail(t, "position is out of range (past tick " + std::to_string(kLastSongTick) + ")");
    return std::uint64_t(std::llround(tick));
  }

  // A position: tN (raw ticks) or BAR:BEAT[:N/D] on the pictures' grid (bars and beats from 1).
  // Returns the tick; *gridBeats receives the grid position in beats (-1 for raw ticks).
  std::uint64_t parsePosition(const Token& t, double* gridBeats = nullptr) const {
    const std::string& s = t.text;
    if (gridBeats) *gridBeats = -1.0;
    // Raw ticks bypass the tempo map and are not held against the last song tick here; checkTick
    // does that when the event is stored. The copied token keeps its line and column for error
    // messages.
    if (!s.empty() && (s[0] == 't' || s[0] == 'T')) {
      Token n = t;
      n.text = s.substr(1);
      return baseTick_ + std::uint64_t(parseInteger(n, 0, 0xFFFFFFFFll, "tick position"));
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Empty parts are kept, so `2:` gives two parts and its empty beat goes to parseInteger
    // instead of being dropped. `2:3:1/2` gives 2, 3 and 1/2.
    while (true) {
      std::size_t c = s.find(':', start);
      parts.push_back(s.substr(start, c == std::string::npos ? std::string::npos : c - start));
      if (c == std::string::npos) break;
      start = c + 1;
    }
    if (parts.size() < 2 || parts.size() > 3)
      fail(t, "position wants BAR:BEAT, BAR:BEAT:N/D or tTICKS, not '" + s + "'");
    Token bt = t;
    bt.text = parts[0];
    long long bar = parseInteger(bt, 1, 100000, "bar");
    bt.text = parts[1];
    long long beat = parseInteger(bt, 1, 4, "beat");
    double frac = 0.0;
    if (parts.size() == 3) {
      frac = parseAmount(t, parts[2], "beat fraction");
      if (frac >= 1.0) fail(t, "beat fraction " + parts[2] + " is not below 1 (write the next beat instead)");
    }
    // Bars and beats count from 1 and a bar has four beats: 2:3:1/2 is 4 + 2 + 0.5 = 6.5 beats, or
    // sample 127 400 outside a pattern.
    double beats = baseBeats_ + double((bar - 1) * 4 + (beat - 1)) + frac;
    if (gridBeats) *gridBeats = beats;
    // The caller gets the beats unrounded while the tick is rounded, so a length can be measured
    // from the true grid position.
    return roundTick(t, tickOfSample(beats * kGridBeatSamples));
  }

  // A length after a start: tN ticks, or beats of the grid as N, N/D or a decimal.
  std::uint64_t parseEnd(const Token& t, std::uint64_t startTick, double startBeats) const {
    const std::string& s = t.text;
    // A length in ticks is added directly and must be at least 1; the tempo map plays no part in
    // it.
    if (!s.empty() && (s[0] == 't' || s[0] == 'T')) {
      Token n = t;
      n.text = s.substr(1);
      return startTick + std::uint64_t(parseInteger(n, 1, 0xFFFFFF, "length in ticks"));
    }
    double beats = parseAmount(t, s, "length in beats");
    if (beats <= 0.0) fail(t, "length must be more than 0");
    // Measures from the unrounded grid start when there is one. A one-beat note at 1:1 then ends
    // at sample 19 600, the very position of 1:2, and both round to the same tick; measuring from
    // the rounded start could leave a gap or an overlap of a tick. A raw tick start has no grid
    // position and goes through the map.
    double startSample = startBeats >= 0.0 ? startBeats * kGridBeatSamples : sampleOfTick(double(startTick));
    std::uint64_t end = roundTick(t, tickOfSample(startSample + beats * kGridBeatSamples));
    // A length far shorter than a tick can round back to the start. It is stretched to one tick so
    // that the off comes after the on.
    if (end <= startTick) end = startTick + 1;
    return end;
  }

  void tempoPass() {
    int depth = 0;
    // The map starts with the default tempo at tick 0, which holds until the first tempo event. It
    // uses the ticks per quarter, so headerPass must have run.
    map_.assign(1, {0, 0.0, songSamplesPerTick(ticksPerQuarter_, kDefaultMicrosecondsPerQuarter)});
    for (auto& l : lines_) {
      // topLevelLine has to be the first operand: it must see every line to keep the block depth
      // right.
      if (!topLevelLine(l, depth) || l[0].text != "tempo") continue;
      // The count is neither 3 nor 6 here, so asking for 6 always fails and gives the usage.
      if (l.size() != 3 && l.size() != 6) wantCount(l, 6, "tempo POSITION MICROSECONDS_PER_QUARTER [NUM DEN THIRD]");
      TempoEvent e;
      e.where = placeOf(l[0]);
      // The position is converted through the map as built so far. That is enough, since where a
      // tempo event falls depends only on the tempos before it, and the order check below refuses
      // one that goes back in time.
      e.tick = parsePosition(l[1]);
      e.tempo = std::uint32_t(parseInteger(l[2], 1, 9739095, "tempo in microseconds per quarter"));
      if (l.size() == 6)
        for (int i = 0; i < 3; ++i) e.sig[i] = std::uint8_t(parseInteger(l[3 + i], 0, 255, "time signature byte"));
      // Needed for raw ticks, which parsePosition returns without testing them against the last
      // tick. It comes before the event enters the map.
      checkTick(l[1], e.tick);
      if (!tempo_.empty()) {  // in time order, so only the one before can clash
        const TempoEvent& o = tempo_.back();
        if (o.tick == e.tick)
          fail(l[1], "a tempo event at tick " + std::to_string(e.tick) + " is already defined at " +
                         std::to_string(o.where.line) + ":" + std::to_string(o.where.col));
        if (o.tick > e.tick) fail(l[1], "tempo events must be written in time order");
      }
      tempo_.push_back(e);
      extendMap(e);
    }
  }

  // Reads the words from index `from` to the end of the line; a line with none gives an empty
  // list. The upper bound must not pass 255, or the cast to a byte would lose bits.
  std::vector<std::uint8_t> parseBytes(const std::vector<Token>& l, std::size_t from, int hi, const char* what) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = from; i < l.size(); ++i) out.push_back(std::uint8_t(parseInteger(l[i], 0, hi, what)));
    return out;
  }

  // The range is tested after the shift: note 60 shifted by 12 becomes 72, while 120 shifted by 12
  // would be 132 and is refused. The shift is 0 outside a played pattern.
  int pitchOf(const Token& t) const {
    int n = parsePitch(t) + shift_;
    if (n < 0 || n > 127)
      fail(t, "note " + t.text + " shifted by " + std::to_string(shift_) + " is out of range (0 to 127)");
    return n;
  }

  static void checkTick(const Token& where, std::uint64_t tick) {
    if (tick > kLastSongTick)
      fail(where, "this event falls at tick " + std::to_string(tick) + ", past the last tick " + std::to_string(kLastSongTick));
  }

  // The one way into the channel lists, so the tick range and the event limit are enforced here
  // for every kind of line. Events are appended in written order; orderedList sorts them later.
  void addEvent(int channel, int list, const Token& where, std::uint64_t tick, int v0, int v1) {
    checkTick(where, tick);
    if (++events_ > kMaxSongEvents)
      fail(where, "the song has more than " + std::to_string(kMaxSongEvents) + " events, the most it may hold");
    Event e;
    e.tick = tick;
    e.v[0] = std::uint8_t(v0);
    e.v[1] = std::uint8_t(v1);
    e.where = placeOf(where);
    channels_[channel].lists[list].push_back(e);
  }

  void channelLine(int ch, const std::vector<Token>& l) {
    const std::string& w = l[0].text;
    if (w == "program") {
      wantCount(l, 3, "program POSITION PROGRAM");
      addEvent(ch, kProgramList, l[0], parsePosition(l[1]), int(parseInteger(l[2], 0, 127, "program")), 0);
    } else if (w == "cc") {
      wantCount(l, 4, "cc CONTROLLER(1-7) POSITION VALUE");
      int number = int(parseInteger(l[1], 1, 7, "controller"));
      // Controllers 1 to 7 map to seven consecutive lists, so the list constants must stay in a
      // row: controller 3 goes to kControllerList1 + 2.
      addEvent(ch, kControllerList1 + number - 1, l[0], parsePosition(l[2]), int(parseInteger(l[3], 0, 127, "controller value")), 0);
    } else if (w == "bend") {
      wantCount(l, 4, "bend POSITION LSB MSB");
      addEvent(ch, kBendList, l[0], parsePosition(l[1]), int(parseInteger(l[2], 0, 127, "pitch-bend byte")),
               int(parseInteger(l[3], 0, 127, "pitch-bend byte")));
    } else if (w == "on") {
      // `on` and `off` lines do not enter the spans; the overlap check compares `note` lines with
      // each other. An `on` with velocity 0 is stored exactly as an `off`.
      wantCount(l, 4, "on POSITION NOTE VELOCITY");
      addEvent(ch, kNoteList, l[0], parsePosition(l[1]), pitchOf(l[2]), int(parseInteger(l[3], 0, 127, "velocity")));
    } else if (w == "off") {
      wantCount(l, 3, "off POSITION NOTE");
      addEvent(ch, kNoteList, l[0], parsePosition(l[1]), pitchOf(l[2]), 0);
    } else if (w == "note") {
      wantCount(l, 5, "note POSITION NOTE[,NOTE...] VELOCITY LENGTH");
      double beats = -1.0;
      std::uint64_t on = parsePosition(l[1], &beats);
      // Starts at 1 because a velocity of 0 is how a note off is stored.
      int velocity = int(parseInteger(l[3], 1, 127, "velocity"));
      std::uint64_t off = parseEnd(l[4], on, beats);
      // Several notes joined by commas sound together (a chord).
      std::size_t from = 0;
      // Splits the chord at its commas and moves the column along, so an error points at the one
      // note concerned. All notes of the chord share the same on and off ticks.
      while (true) {
        std::size_t comma = l[2].text.find(',', from);
        Token one = l[2];
        one.text = l[2].text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        one.col = l[2].col + int(from);
        int pitch = pitchOf(one);
        // Only the spans either side of this start can overlap it.
        std::map<std::uint64_t, NoteSpan>& spans = channels_[ch].spans[pitch];
        // The first span that starts at or after this one; the span before it in the map starts
        // earlier. Since stored spans never overlap, these two neighbours settle the matter.
        auto next = spans.lower_bound(on);
        const NoteSpan* clash = nullptr;
        // Touching is allowed. Beside a span from 100 to 200, a note from 200 to 300 passes, 150
        // to 250 clashes with the span before it, and 50 to 101 with the span after it. A note
        // written twice in one chord clashes with itself.
        if (next != spans.end() && next->first < off) clash = &next->second;
        if (next != spans.begin() && std::prev(next)->second.off > on) clash = &std::prev(next)->second;
        if (clash)
          fail(one, "this note overlaps the same note on channel " + std::to_string(ch) + " at " +
                        std::to_string(clash->where.line) + ":" + std::to_string(clash->where.col));
        spans.emplace(on, NoteSpan{off, placeOf(one)});
        addEvent(ch, kNoteList, l[0], on, pitch, velocity);
        addEvent(ch, kNoteList, l[0], off, pitch, 0);
        if (comma == std::string::npos) break;
        from = comma + 1;
      }
    } else if (w == "play") {
      playLine(ch, l);
    } else {
      fail(l[0], "unknown word '" + w + "' in a channel (program, cc, bend, note, on, off, play, end)");
    }
  }

  // The events one turn of a pattern gives: two a note (on and off, each of a chord), one for
  // every other line.
  static std::uint64_t eventsOf(const std::vector<const std::vector<Token>*>& lines) {
    std::uint64_t n = 0;
    for (const std::vector<Token>* line : lines) {
      const std::vector<Token>& l = *line;
      // A chord of three notes has two commas and counts 2 * (1 + 2) = 6 events. A note line too
      // short to hold its notes counts as 1 and is refused by channelLine when played.
      n += l[0].text == "note" && l.size() > 2 ? 2 * (1 + std::count(l[2].text.begin(), l[2].text.end(), ',')) : 1;
    }
    return n;
  }

  // play NAME BAR:BEAT[:N/D] [TIMES EVERY_BEATS] [shift SEMITONES]: the pattern's lines with its
  // positions counted from that grid position, repeated TIMES times EVERY_BEATS beats apart, its
  // notes moved by SEMITONES.
  void playLine(int ch, const std::vector<Token>& l) {
    const char* usage = "play PATTERN BAR:BEAT [TIMES EVERY_BEATS] [shift SEMITONES]";
    // Covers only the missing words; the optional words are counted one by one further down.
    if (l.size() < 3) wantCount(l, 3, usage);
    auto it = patterns_.find(l[1].text);
    if (it == patterns_.end()) fail(l[1], "no pattern named '" + l[1].text + "' is defined before this line");
    if (playDepth_ > 0) fail(l[0], "a pattern cannot play another pattern");
    double at = -1.0;
    // Called for the grid position and for its range check; the returned tick is not used. Raw
    // ticks leave `at` at -1 and are refused, because the repeats are spaced in beats.
    parsePosition(l[2], &at);
    if (at < 0.0) fail(l[2], "play wants a grid position BAR:BEAT[:N/D]");
    std::size_t i = 3;
    long long times = 1;
    double every = 0.0;
    int shift = 0;
    // A fourth word other than `shift` must begin the pair of repeat count and distance, and one
    // without the other is refused.
    if (i < l.size() && l[i].text != "shift") {
      if (i + 1 >= l.size()) fail(l[i], std::string("missing words; usage: ") + usage);
      times = parseInteger(l[i], 1, 100000, "repeat count");
      every = parseAmount(l[i + 1], l[i + 1].text, "repeat distance in beats");
      i += 2;
    }
    if (i < l.size()) {
      if (l[i].text != "shift" || i + 1 >= l.size()) fail(l[i], std::string("usage: ") + usage);
      shift = int(parseInteger(l[i + 1], -127, 127, "shift in semitones"));
      i += 2;
    }
    if (i != l.size()) fail(l[i], std::string("too many words; usage: ") + usage);
    // Refused before it is expanded when the events it gives would pass the song's limit.
    const std::uint64_t perTurn = eventsOf(it->second.second);
    // With a three-note chord and one cc line a turn gives 7 events, so 100 turns add 700.
    // addEvent would also stop at the limit, but only after storing everything up to it.
    if (events_ + std::uint64_t(times) * perTurn > kMaxSongEvents)
      fail(l[0], "playing pattern " + l[1].text + " " + std::to_string(times) + " times gives " +
                     std::to_string(std::uint64_t(times) * perTurn) + " events, and with the " + std::to_string(events_) +
                     " before it the song would have more than " + std::to_string(kMaxSongEvents) +
                     ", the most it may hold");
    // The pattern's lines go through channelLine like any others; these members are what shifts
    // them. They are not restored when an error is thrown, since a SourceError ends the whole
    // compile.
    int savedShift = shift_;
    shift_ = shift;
    double savedBeats = baseBeats_;
    std::uint64_t savedTick = baseTick_;
    ++playDepth_;
    // A pattern without lines adds nothing; its last (and latest) start must still be in range.
    if (it->second.second.empty()) roundTick(l[2], tickOfSample((at + double(times - 1) * every) * kGridBeatSamples));
    for (long long turn = 0; turn < (it->second.second.empty() ? 0 : times); ++turn) {
      // Each turn is worked out from the first start, not from the turn before, so rounding does
      // not build up. Starting at beat 4 and repeating every 1.5 beats, turn 3 begins at 4 + 3 *
      // 1.5 = 8.5.
      baseBeats_ = at + double(turn) * every;
      // Only raw tick positions use this rounded start; grid positions add to the unrounded beats
      // and are rounded once at the end.
      baseTick_ = roundTick(l[2], tickOfSample(baseBeats_ * kGridBeatSamples));
      for (const std::vector<Token>* line : it->second.second) {
        try {
          channelLine(ch, *line);
        } catch (SourceError& e) {
          // The error keeps the position of the line inside the pattern and gains the place of the
          // play line. Catching by reference and rethrowing with a bare throw carries the longer
          // message onward.
          e.message += " (in pattern " + l[1].text + " played at " + std::to_string(l[0].line) + ":" +
                       std::to_string(l[0].col) + ")";
          throw;
        }
      }
    }
    --playDepth_;
    shift_ = savedShift;
    baseBeats_ = savedBeats;
    baseTick_ = savedTick;
  }

  // A modulation source or destination: a number 0..255 or a name.
  std::uint8_t modByte(const Token& t, bool source) {
    // A word that does not begin with a digit is taken as a name, so -5 is reported as an unknown
    // name. The cast is needed because isdigit is undefined for negative char values.
    if (!t.text.empty() && !std::isdigit(static_cast<unsigned char>(t.text[0]))) {
      if (source) {
        // The place of a name in the table is the byte stored, so the order of the table is part
        // of the format.
        for (int i = 0; i < patch::kModSourceCount; ++i)
          if (t.text == patch::kSourceNames[i]) return std::uint8_t(i);
        fail(t, "unknown modulation source '" + t.text + "' (velocity, cc1..cc7, env1, env2, lfo1, lfo2, note)");
      }
      int index = parameterIndex(t.text);
      if (index < 0) fail(t, "unknown modulation destination '" + t.text + "' (a parameter name or 0..87)");
      return std::uint8_t(index);
    }
    return std::uint8_t(parseInteger(t, 0, 255, source ? "modulation source" : "modulation destination"));
  }

  void patchLine(PatchSource& p, const std::vector<Token>& l) {
    const std::string& w = l[0].text;
    // Looked up before the branches, and tested before voice, channel, limit and mod: a parameter
    // named like one of those words would hide it.
    int named = parameterIndex(w);
    if (w == "from") {
      wantCount(l, 2, "from PROGRAM");
      int q = int(parseInteger(l[1], 0, 255, "program"));
      // A patch is finished only at its `end`, so it cannot copy itself or a patch further down.
      if (std::size_t(q) >= patches_.size() || !patches_[std::size_t(q)].finished)
        fail(l[1], "patch " + std::to_string(q) + " is not defined before this line");
      if (!p.voice.empty() || !p.channel.empty() || p.limit >= 0 || !p.mods.empty() || !p.named.empty())
        fail(l[0], "'from' must be the first line of a patch");
      const PatchSource& src = patches_[std::size_t(q)];
      // The copy fills both parameter lists, so any voice or channel byte after `from` goes over
      // the count and is refused. Changes are made by parameter name; a new limit replaces the
      // copied one and mod lines add to the copied entries.
      p.voice = src.voice;
      p.channel = src.channel;
      p.limit = src.limit;
      p.mods = src.mods;
    } else if (named >= 0) {
      wantCount(l, 2, "PARAMETER VALUE");
      // Held back until `end`, so a named value wins over the byte lines whether it stands before
      // or after them. If a name is given twice, the later value stays.
      p.named.push_back({named, std::uint8_t(parseInteger(l[1], 0, 127, w.c_str()))});
    } else if (w == "voice") {
      auto b = parseBytes(l, 1, 127, "voice parameter");
      // Several voice lines add up to one list, so the limit is on their sum.
      if (p.voice.size() + b.size() > kVoiceParamCount) fail(l[0], "more than 59 voice parameters");
      p.voice.insert(p.voice.end(), b.begin(), b.end());
    } else if (w == "channel") {
      auto b = parseBytes(l, 1, 127, "channel parameter");
      if (p.channel.size() + b.size() > kChannelParamCount) fail(l[0], "more than 29 channel parameters");
      p.channel.insert(p.channel.end(), b.begin(), b.end());
    } else if (w == "limit") {
      wantCount(l, 2, "limit VOICES");
      p.limit = int(parseInteger(l[1], 0, 255, "voice limit"));
    } else if (w == "mod") {
      wantCount(l, 4, "mod SOURCE AMOUNT DESTINATION");
      // An entry takes three bytes: source, amount, destination. assemble reads them back in that
      // order.
      if (p.mods.size() / 3 >= 255) fail(l[0], "more than 255 modulation entries");
      p.mods.push_back(modByte(l[1], true));
      p.mods.push_back(std::uint8_t(parseInteger(l[2], 0, 127, "modulation amount")));
      p.mods.push_back(modByte(l[3], false));
    } else {
      fail(l[0], "unknown word '" + w + "' in a patch (voice, channel, limit, mod, from, a parameter name, end)");
    }
  }

  void finishPatch(PatchSource& p, const Token& end) {
    // Parameters not given as byte lines start at 0; named ones are set on top.
    if (p.voice.empty()) p.voice.assign(kVoiceParamCount, 0);
    if (p.channel.empty()) p.channel.assign(kChannelParamCount, 0);
    // Byte lines must give the whole set or nothing: no voice bytes gives 59 zeros, but 58 bytes
    // are refused. The check comes before the named values are written, which index into the full
    // lists.
    if (p.voice.size() != kVoiceParamCount)
      fail(end, "patch has " + std::to_string(p.voice.size()) + " voice parameters, needs 59");
    if (p.channel.size() != kChannelParamCount)
      fail(end, "patch has " + std::to_string(p.channel.size()) + " channel parameters, needs 29");
    if (p.limit < 0) fail(end, "patch has no voice limit (limit N)");
    for (const auto& [index, value] : p.named) {
      // Index 60 is past the 59 voice parameters and lands in channel parameter 60 - 59 = 1.
      if (index < kVoiceParamCount) {
        p.voice[std::size_t(index)] = value;
      } else {
        p.channel[std::size_t(index - kVoiceParamCount)] = value;
      }
    }
    // The values now live in the two byte lists, which is where a later `from` takes them.
    p.named.clear();
    p.finished = true;
  }

  // At most one of pattern, channel and patch is open at a time, and an open block is tested
  // before the top-level words. That is why `channel` inside a patch reaches patchLine;
  // topLevelLine must agree with this reading.
  void bodyPass() {
    int channel = -1;
    int patch = -1;
    std::string pattern;
    Token blockAt;
    for (auto& l : lines_) {
      const std::string& w = l[0].text;
      if (!pattern.empty()) {
        if (w == "end") {
          wantCount(l, 1, "end");
          pattern.clear();
        } else if (w == "play") {
          fail(l[0], "a pattern cannot play another pattern");
        } else {
          // Stores the address of the line in lines_, so the loop must go by reference. The line
          // is not interpreted until it is played, when its positions and shift are known.
          patterns_[pattern].second.push_back(&l);
        }
        continue;
      }
      if (channel >= 0) {
        if (w == "end") {
          wantCount(l, 1, "end");
          channel = -1;
          continue;
        }
        channelLine(channel, l);
        continue;
      }
      if (patch >= 0) {
        if (w == "end") {
          wantCount(l, 1, "end");
          finishPatch(patches_[std::size_t(patch)], l[0]);
          patch = -1;
          continue;
        }
        patchLine(patches_[std::size_t(patch)], l);
        continue;
      }
      if (w == "ticks_per_quarter" || w == "length_ticks" || w == "tempo") continue;
      if (w == "channel") {
        wantCount(l, 2, "channel N ... end");
        // A channel may be opened again later; its new events join the earlier ones.
        channel = int(parseInteger(l[1], 0, 15, "channel"));
        blockAt = l[0];
      } else if (w == "patch") {
        wantCount(l, 2, "patch PROGRAM ... end");
        if (rawBankGiven_) fail(l[0], "patches cannot be mixed with a raw bank (bank at " + std::to_string(rawBankAt_.line) + ")");
        int p = int(parseInteger(l[1], 0, 255, "program"));
        // Resizing moves the patches, which is harmless here because no reference to one is held
        // between lines. Programs skipped over are left undefined.
        if (std::size_t(p) >= patches_.size()) patches_.resize(std::size_t(p) + 1);
        if (patches_[std::size_t(p)].defined)
          fail(l[1], "patch " + std::to_string(p) + " is already defined at " +
                         std::to_string(patches_[std::size_t(p)].where.line) + ":" +
                         std::to_string(patches_[std::size_t(p)].where.col));
        patches_[std::size_t(p)].defined = true;
        patches_[std::size_t(p)].where = l[1];
        patch = p;
        blockAt = l[0];
      } else if (w == "pattern") {
        wantCount(l, 2, "pattern NAME ... end");
        auto it = patterns_.find(l[1].text);
        if (it != patterns_.end())
          fail(l[1], "pattern '" + l[1].text + "' is already defined at " + std::to_string(it->second.first.line) + ":" +
                         std::to_string(it->second.first.col));
        // Creates the entry when the block opens, so a pattern without lines still exists for
        // `play` to find.
        patterns_[l[1].text].first = l[1];
        pattern = l[1].text;
        blockAt = l[0];
      } else if (w == "bank") {
        if (!patches_.empty()) fail(l[0], "a raw bank cannot be mixed with patch blocks");
        // Bank lines add up to one bank; the first is remembered as the place for errors about the
        // whole.
        if (!rawBankGiven_) rawBankAt_ = l[0];
        rawBankGiven_ = true;
        auto b = parseBytes(l, 1, 255, "bank byte");
        rawBank_.insert(rawBank_.end(), b.begin(), b.end());
        if (rawBank_.size() > kMaxPatchBank) fail(l[0], "the patch bank is over 1048576 bytes");
      } else if (w == "globals") {
        if (globalsGiven_) fail(l[0], "the global settings are already defined");
        globalsGiven_ = true;
        globals_ = parseBytes(l, 1, 255, "global setting");
        if (globals_.size() > kMaxGlobalSettings) fail(l[0], "more than 16384 global setting bytes");
      } else if (w == "text") {
        wantCount(l, 3, "text SLOT \"PHONEMES\"");
        int slot = int(parseInteger(l[1], 0, 255, "text slot"));
        if (!l[2].quoted) fail(l[2], "text wants a quoted string");
        if (l[2].text.find('\0') != std::string::npos) fail(l[2], "a text cannot hold a zero byte");
        auto it = texts_.find(slot);
        if (it != texts_.end())
          fail(l[1], "text " + std::to_string(slot) + " is already defined at " + std::to_string(it->second.second.line) +
                         ":" + std::to_string(it->second.second.col));
        if (rawSpeechGiven_) fail(l[0], "texts cannot be mixed with raw speech bytes");
        texts_[slot] = {l[2].text, l[1]};
      } else if (w == "speech_bytes") {
        if (!texts_.empty()) fail(l[0], "raw speech bytes cannot be mixed with texts");
        if (!rawSpeechGiven_) rawSpeechAt_ = l[0];
        rawSpeechGiven_ = true;
        auto b = parseBytes(l, 1, 255, "speech byte");
        rawSpeech_.insert(rawSpeech_.end(), b.begin(), b.end());
      } else if (w == "end") {
        fail(l[0], "'end' without a channel or patch block");
      } else {
        fail(l[0], "unknown word '" + w + "' (ticks_per_quarter, length_ticks, tempo, globals, patch, bank, text, pattern, channel)");
      }
    }
    if (channel >= 0) fail(blockAt, "channel block has no 'end'");
    if (patch >= 0) fail(blockAt, "patch block has no 'end'");
    if (!pattern.empty()) fail(blockAt, "pattern block has no 'end'");
    // The list is as long as the highest program given, so an undefined entry is a gap. With
    // programs 0 and 2 only, patch 1 is reported at the place of patch 2, which is certain to be
    // defined.
    for (std::size_t p = 0; p < patches_.size(); ++p)
      if (!patches_[p].defined)
        fail(patches_.back().where, "patch " + std::to_string(p) + " is missing (programs run from 0 without gaps)");
  }

  // An event's distance from the one before (*previous, then its tick) must fit three delta bytes.
  static void checkDelta(const Place& where, std::uint64_t tick, std::uint64_t* previous, const char* what) {
    // Unsigned, so the ticks must come in rising order: tempoPass enforces that for tempo events
    // and orderedList sorts the others. The first event is measured from tick 0.
    const std::uint64_t d = tick - *previous;
    if (d > kMaxDelta)
      fail(where, std::string("this ") + what + " is " + std::to_string(d) +
                      " ticks after the previous one (at most 16777215)");
    *previous = tick;
  }

  // Sorts a list by tick (keeping the written order of equal ticks) and checks its deltas.
  static std::vector<SongEvent> orderedList(std::vector<Event>& list) {
    // A plain sort could swap events at the same tick. Stability keeps a note's off ahead of the
    // next on at that tick when it was written first.
    std::stable_sort(list.begin(), list.end(), [](const Event& a, const Event& b) { return a.tick < b.tick; });
    std::vector<SongEvent> out;
    std::uint64_t prev = 0;
    for (const Event& e : list) {
      checkDelta(e.where, e.tick, &prev, "event");
      SongEvent s;
      s.tick = e.tick;
      s.value[0] = e.v[0];
      s.value[1] = e.v[1];
      out.push_back(s);
    }
    return out;
  }

  std::vector<std::uint8_t> assemble() {
    // The latest tick of all events, which becomes the song's length when the source gives none.
    std::uint64_t last = 0;
    for (const TempoEvent& e : tempo_) last = std::max(last, e.tick);
    for (auto& ch : channels_)
      for (auto& list : ch.lists)
        for (const Event& e : list) last = std::max(last, e.tick);
    SongImageParts parts;
    parts.ticksPerQuarter = ticksPerQuarter_;
    if (!lengthGiven_) lengthTicks_ = std::uint32_t(last);  // every tick is at most kLastSongTick
    parts.lengthTicks = lengthTicks_;
    std::uint64_t prev = 0;
    for (const TempoEvent& e : tempo_) {
      checkDelta(e.where, e.tick, &prev, "tempo event");
      SongTempoEvent t;
      t.tick = e.tick;
      t.microsecondsPerQuarter = e.tempo;
      for (int s = 0; s < 3; ++s) t.signature[s] = e.sig[s];
      parts.tempo.push_back(t);
    }
    for (int c = 0; c < kSongChannels; ++c) {
      ChannelSource& ch = channels_[c];
      // Without notes the channel is left out of the image, so its other events would be lost
      // silently; they are refused instead. Starting the scan at 1 relies on the note list being
      // list 0.
      if (ch.lists[kNoteList].empty()) {
        for (int l = 1; l < kListsPerChannel; ++l)
          if (!ch.lists[l].empty())
            fail(ch.lists[l][0].where, "channel " + std::to_string(c) +
                                           " has no notes, so its other events cannot be stored (a channel without notes is empty)");
        continue;
      }
      for (int l = 0; l < kListsPerChannel; ++l) parts.lists[c][l] = orderedList(ch.lists[l]);
    }
    parts.globals = globals_;
    parts.patchBank = rawBank_;
    if (!patches_.empty()) {
      std::vector<PatchProgram> programs;
      // Every patch here is finished, since bodyPass refuses gaps and open blocks, so the
      // parameter lists have the exact sizes that the copies below need.
      for (const PatchSource& p : patches_) {
        PatchProgram q;
        std::copy(p.voice.begin(), p.voice.end(), q.voice.begin());
        std::copy(p.channel.begin(), p.channel.end(), q.channel.begin());
        q.limit = std::uint8_t(p.limit);
        for (std::size_t m = 0; m < p.mods.size(); m += patch::kModEntryBytes)
          q.mods.push_back({p.mods[m], p.mods[m + 1], p.mods[m + 2]});
        programs.push_back(q);
      }
      parts.patchBank = writePatchBank(programs);
      if (parts.patchBank.size() > kMaxPatchBank) fail(patches_.back().where, "the patch bank is over 1048576 bytes");
    }
    if (patches_.empty() && !rawBankGiven_)
      throw SourceError{1, 1, "the song has no patches (write patch blocks or bank lines)"};
    // Applies to raw banks and to banks built from patch blocks alike. An error is placed at the
    // first bank line, or at the highest program when there are blocks.
    const std::string bankProblem = Synth::checkPatchBank(parts.patchBank.data(), parts.patchBank.size());
    if (!bankProblem.empty()) fail(rawBankGiven_ ? rawBankAt_ : patches_.back().where, bankProblem);
    parts.speech = rawSpeech_;
    if (!texts_.empty()) {
      // The map is ordered by slot, so its last key gives the size. Texts in slots 0 and 3 make
      // four entries, with 1 and 2 left empty.
      std::vector<std::string> slots(std::size_t(texts_.rbegin()->first + 1));
      for (const auto& [slot, text] : texts_) slots[std::size_t(slot)] = text.first;
      parts.speech = writeSpeechTexts(slots);
      if (parts.speech.size() >= kNoTextsFrom)
        fail(texts_.rbegin()->second.second, "the speech texts take 8192 bytes or more");
    }
    std::vector<std::uint8_t> image = writeSongImage(parts);
    if (image.size() > kMaxSongImageBytes)
      throw SourceError{1, 1, "the song image would take " + std::to_string(image.size()) + " bytes, over the limit of " +
                                  std::to_string(kMaxSongImageBytes)};
    // What is left for the show's parser to refuse lies in raw speech bytes.
    std::string problem;
    // The image is parsed back as a last check; the parsed song itself is dropped.
    SongImage check;
    if (!parseSongImage(image.data(), image.size(), &check, &problem))
      throw SourceError{rawSpeechAt_.line > 0 ? rawSpeechAt_.line : 1, rawSpeechAt_.line > 0 ? rawSpeechAt_.col : 1,
                        "the song image does not check: " + problem};
    return image;
  }
};

}  // namespace

// For a single constant tempo, without the tempo map. Where a tick lasts 150 samples, 1.5 beats
// are 29 400 samples and give 196 ticks. The result is signed, so negative beats give negative
// ticks.
std::int64_t gridBeatsToTicks(double beats, std::uint32_t ticksPerQuarter, std::uint32_t microsecondsPerQuarter) {
  return std::llround(beats * kGridBeatSamples / songSamplesPerTick(ticksPerQuarter, microsecondsPerQuarter));
}

// Returns an empty string on success, otherwise file:line:column: message. The image is assigned
// only after run returns, so a source error leaves the caller's bytes as they were. Exceptions
// other than SourceError pass through.
std::string compileSongSource(const std::string& text, const std::string& file, std::vector<std::uint8_t>* image) {
  try {
    // A new compiler for each call, because its members are not reset between runs.
    Compiler c;
    *image = c.run(text);
  } catch (const SourceError& e) {
    return file + ":" + std::to_string(e.line) + ":" + std::to_string(e.col) + ": " + e.message;
  }
  return "";
}
