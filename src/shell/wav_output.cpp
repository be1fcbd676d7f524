// WAV output over libsndfile, and its header for a stream.
#include "shell/wav_output.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "music/music_player.h"
#include "shell/temporary_files.h"

namespace {
SF_INFO wavFormat() {
  SF_INFO info{};
  info.samplerate = int(kMusicSampleRate);
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  return info;
}

// A seekable in-memory file that keeps its first bytes (the header) and only counts the rest.
struct HeaderSink {
  static constexpr sf_count_t kKept = 4096;
  std::vector<unsigned char> kept;
  sf_count_t position = 0;
  sf_count_t length = 0;

  static HeaderSink& of(void* user) { return *static_cast<HeaderSink*>(user); }
  static sf_count_t size(void* user) { return of(user).length; }
  static sf_count_t seek(sf_count_t offset, int whence, void* user) {
    HeaderSink& s = of(user);
    s.position = whence == SEEK_SET ? offset : whence == SEEK_CUR ? s.position + offset : s.length + offset;
    return s.position;
  }
  static sf_count_t read(void*, sf_count_t, void*) { return 0; }
  static sf_count_t write(const void* data, sf_count_t count, void* user) {
    HeaderSink& s = of(user);
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (sf_count_t i = 0; i < count && s.position + i < kKept; ++i) {
      if (s.kept.size() <= std::size_t(s.position + i)) s.kept.resize(std::size_t(s.position + i) + 1);
      s.kept[std::size_t(s.position + i)] = bytes[i];
    }
    s.position += count;
    s.length = std::max(s.length, s.position);
    return count;
  }
  static sf_count_t tell(void* user) { return of(user).position; }
};

// The header libsndfile writes for a WAV of `frames` frames: it is made for a file of silence of
// that length, of which only the header is kept.
bool wavHeaderFor(std::uint64_t frames, std::vector<unsigned char>* header) {
  HeaderSink sink;
  SF_VIRTUAL_IO io{&HeaderSink::size, &HeaderSink::seek, &HeaderSink::read, &HeaderSink::write, &HeaderSink::tell};
  SF_INFO info = wavFormat();
  SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &sink);
  if (!file) return false;
  const sf_count_t dataStart = sink.position;
  std::vector<short> silence(2 * 4096, 0);
  for (std::uint64_t done = 0; done < frames;) {
    const sf_count_t n = sf_count_t(std::min<std::uint64_t>(4096, frames - done));
    if (sf_writef_short(file, silence.data(), n) != n) break;
    done += std::uint64_t(n);
  }
  if (sf_close(file) != 0 || dataStart > HeaderSink::kKept) return false;
  header->assign(sink.kept.begin(), sink.kept.begin() + dataStart);
  return true;
}
}  // namespace

bool WavOutput::fail(std::string* error, const std::string& why) {
  if (error) *error = "cannot write '" + path_ + "': " + why;
  abandon();
  return false;
}

bool WavOutput::open(const std::string& path, std::uint64_t frames, std::string* error) {
  abandon();
  path_ = path;
  framesLeft_ = frames;
  if (core::outputKindOf(path) == core::OutputKind::Replaced) removeStaleTemporaries(path);
  if (!file_.open(path, temporaryPathFor(path), error)) return false;
  if (file_.kind() == core::OutputKind::Replaced) {
    SF_INFO info = wavFormat();
    std::fflush(file_.stream());
    sound_ = sf_open_fd(fileno(file_.stream()), SFM_WRITE, &info, SF_FALSE);
    if (!sound_) return fail(error, sf_strerror(nullptr));
    return true;
  }
  std::vector<unsigned char> header;
  if (!wavHeaderFor(frames, &header)) return fail(error, "libsndfile made no header");
  if (file_.write(header.data(), header.size(), error)) return true;
  abandon();
  return false;
}

bool WavOutput::write(const std::int16_t* samples, std::uint32_t frames, std::string* error) {
  if (frames > framesLeft_) return fail(error, "more frames than announced");
  framesLeft_ -= frames;
  if (sound_) {
    if (sf_writef_short(sound_, samples, sf_count_t(frames)) != sf_count_t(frames))
      return fail(error, sf_strerror(sound_));
    return true;
  }
  unsigned char bytes[2 * 2 * 1024];
  for (std::uint32_t done = 0; done < frames;) {
    const std::uint32_t n = std::min<std::uint32_t>(1024, frames - done);
    for (std::uint32_t i = 0; i < 2 * n; ++i) {
      const auto word = std::uint16_t(samples[2 * done + i]);
      bytes[2 * i] = std::uint8_t(word & 0xFF);
      bytes[2 * i + 1] = std::uint8_t(word >> 8);
    }
    std::string why;
    if (!file_.write(bytes, 4 * std::size_t(n), &why)) {
      if (error) *error = why;
      abandon();
      return false;
    }
    done += n;
  }
  return true;
}

bool WavOutput::finish(std::string* error) {
  if (framesLeft_ != 0) return fail(error, "fewer frames than announced");
  if (sound_) {
    const int closed = sf_close(sound_);
    sound_ = nullptr;
    if (closed != 0) return fail(error, sf_error_number(closed));
  }
  return file_.commit(error);
}

void WavOutput::abandon() {
  if (sound_) sf_close(sound_);
  sound_ = nullptr;
  file_.discard();
}
