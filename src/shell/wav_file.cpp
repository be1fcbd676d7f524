// WavWriter over stdio: a 16-byte "fmt " chunk, then "data"; the header is written first with
// zero sizes and rewritten at close.
#include "shell/wav_file.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace {
// The largest data chunk whose RIFF size (36 + data) still fits 32 bits.
constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

// Stores the low 16 bits of v low byte first, whatever the host's byte order: 0x1234 becomes 34
// 12. Higher bits are dropped.
void put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}

// The header for `dataBytes` bytes of 16-bit PCM.
void header(std::uint8_t h[44], int sampleRate, int channels, std::uint64_t dataBytes) {
  const std::uint32_t blockAlign = std::uint32_t(channels) * 2;
  std::memcpy(h, "RIFF", 4);
  // The RIFF size counts what follows its own 8-byte tag and size field: 44 - 8 = 36 header bytes
  // plus the data.
  put32(h + 4, std::uint32_t(36 + dataBytes));
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);  // fmt chunk size
  put16(h + 20, 1);   // PCM
  put16(h + 22, std::uint32_t(channels));
  put32(h + 24, std::uint32_t(sampleRate));
  // Bytes per second: 44100 Hz stereo gives 44100 * 4 = 176400.
  put32(h + 28, std::uint32_t(sampleRate) * blockAlign);
  put16(h + 32, blockAlign);
  put16(h + 34, 16);  // bits per sample
  std::memcpy(h + 36, "data", 4);
  put32(h + 40, std::uint32_t(dataBytes));
}
}  // namespace

WavWriter::~WavWriter() { close(nullptr); }

bool WavWriter::open(const std::string& path, int sampleRate, int channels, std::string* error) {
  // A writer that is reused finishes its earlier file first, so that the handle is not leaked.
  close(nullptr);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::uint8_t h[44];
  header(h, sampleRate, channels, 0);
  if (!file || std::fwrite(h, 1, sizeof h, file) != sizeof h) {
    // Saved before fclose, which may change errno.
    const int why = errno;
    if (file) std::fclose(file);
    if (error) *error = std::strerror(why);
    return false;
  }
  file_ = file;
  sampleRate_ = sampleRate;
  channels_ = channels;
  dataBytes_ = 0;
  failed_ = false;
  return true;
}

bool WavWriter::write(const std::int16_t* samples, std::size_t frames, std::string* error) {
  if (!file_) return false;
  const std::size_t count = frames * std::size_t(channels_);
  // Tested before anything is written, so the 32-bit size fields cannot wrap. A refused block also
  // makes close() return false.
  if (dataBytes_ + 2 * std::uint64_t(count) > kMaxDataBytes) {
    failed_ = true;
    if (error) *error = "a WAV file holds at most 4 GiB";
    return false;
  }
  std::vector<std::uint8_t> bytes(count * 2);
  // The cast keeps the two's complement pattern: -2 becomes 0xFFFE, stored as FE FF.
  for (std::size_t i = 0; i < count; ++i) put16(bytes.data() + 2 * i, std::uint16_t(samples[i]));
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    failed_ = true;
    if (error) *error = std::strerror(errno);
    return false;
  }
  dataBytes_ += bytes.size();
  return true;
}

bool WavWriter::close(std::string* error) {
  if (!file_) return true;
  std::FILE* file = file_;
  // Cleared first, so a second close(), such as the destructor's, returns at once.
  file_ = nullptr;
  std::uint8_t h[44];
  header(h, sampleRate_, channels_, dataBytes_);
  // After a failed write the chain stops here, and the file keeps the zero sizes written by
  // open().
  bool ok = !failed_ && std::fseek(file, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, file) == sizeof h;
  const int why = errno;
  // fclose stands on the left so that it runs even when ok is already false; flushing buffered
  // samples can still fail here.
  ok = std::fclose(file) == 0 && ok;
  if (!ok && error) *error = failed_ ? "an earlier write failed" : std::strerror(why ? why : errno);
  return ok;
}
