// --say: the singer on channel 15 sings a phoneme text; the notes come from the text cursor's
// own pacing (speech/sung_text.h). Main thread.
#include "shell/render_say.h"

#include <cstdio>
#include <memory>

#include "audio/pcm.h"
#include "music/music_player.h"
#include "music/song_image.h"
#include "music/synth.h"
#include "platform/process.h"
#include "shell/wav_file.h"
#include "speech/singer_patch.h"
#include "speech/sung_text.h"

namespace {
constexpr int kBlockFrames = 128;  // the synthesizer's control block at 44.1 kHz
constexpr std::uint8_t kSpeechChannel = 15;
}  // namespace

std::vector<float> renderSungText(const std::string& text, const std::uint8_t* globals) {
  auto synth = std::make_unique<Synth>();
  synth->initialise(speech::kSingerBank, sizeof speech::kSingerBank, int(kMusicSampleRate));
  std::uint8_t open[kGlobalSettingBytes] = {};
  open[12] = 127;  // master high cut fully open
  synth->setGlobals(globals ? globals : open);
  const char* slots[speech::kTextSlots] = {text.c_str()};
  synth->setTexts(slots);
  const std::uint8_t program[] = {std::uint8_t(0xC0 | kSpeechChannel), 0, kEventEnd};
  synth->processEvents(program);

  const speech::SungText plan = speech::planSungText(text.c_str());
  std::vector<float> out(2 * std::size_t(kBlockFrames) * std::size_t(plan.lengthBlocks));
  std::size_t next = 0;  // first note not yet ended
  for (int block = 0; block < plan.lengthBlocks; ++block) {
    // Note-offs before note-ons, so a word struck at once after the last keeps its new note.
    std::uint8_t events[8];
    int used = 0;
    if (next < plan.notes.size() && plan.notes[next].endBlock == block) {
      events[used++] = std::uint8_t(0x80 | kSpeechChannel);
      events[used++] = std::uint8_t(plan.notes[next].note);
      events[used++] = 0;
      ++next;
    }
    if (next < plan.notes.size() && plan.notes[next].startBlock == block) {
      events[used++] = std::uint8_t(0x90 | kSpeechChannel);
      events[used++] = std::uint8_t(plan.notes[next].note);
      events[used++] = 100;
    }
    events[used] = kEventEnd;
    synth->processEvents(events);
    synth->renderFrames(out.data() + 2 * std::size_t(kBlockFrames) * std::size_t(block), kBlockFrames, nullptr, 0);
  }
  return out;
}

bool renderSungTextFile(SongBytes song, const std::string& path, const std::string& text, std::string* error) {
  SongImage image;
  const std::uint8_t* globals = nullptr;
  if (parseSongImage(song.data, song.size, &image, nullptr) && image.globalsSize >= std::uint32_t(kGlobalSettingBytes)) {
    globals = image.globals;
  }
  const std::vector<float> frames = renderSungText(text, globals);
  std::vector<std::int16_t> samples(frames.size());
  convertSamples(frames.data(), samples.data(), frames.size());

  const std::string temporary = path + ".part" + std::to_string(platform::processId());
  WavWriter file;
  std::string why;
  if (!file.open(temporary, int(kMusicSampleRate), 2, &why) || !file.write(samples.data(), samples.size() / 2, &why) ||
      !file.close(&why) || !platform::replaceFile(temporary, path, &why)) {
    file.close(nullptr);  // a file still open cannot be removed on Windows
    std::remove(temporary.c_str());
    if (error) *error = "cannot write '" + path + "': " + why;
    return false;
  }
  return true;
}
