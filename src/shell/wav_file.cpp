// WavWriter over stdio: a 16-byte "fmt " chunk, then "data", the sizes known from the start.
#include "shell/wav_file.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace {
// The largest data chunk whose RIFF size (36 + data) still fits 32 bits.
constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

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
  put32(h + 4, std::uint32_t(36 + dataBytes));
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);  // fmt chunk size
  put16(h + 20, 1);   // PCM
  put16(h + 22, std::uint32_t(channels));
  put32(h + 24, std::uint32_t(sampleRate));
  put32(h + 28, std::uint32_t(sampleRate) * blockAlign);
  put16(h + 32, blockAlign);
  put16(h + 34, 16);  // bits per sample
  std::memcpy(h + 36, "data", 4);
  put32(h + 40, std::uint32_t(dataBytes));
}
}  // namespace

bool WavWriter::open(std::FILE* stream, int sampleRate, int channels, std::uint64_t frames, std::string* error) {
  file_ = nullptr;
  const std::uint64_t dataBytes = frames * std::uint64_t(channels) * 2;
  if (dataBytes > kMaxDataBytes) {
    if (error) *error = "a WAV file holds at most 4 GiB";
    return false;
  }
  std::uint8_t h[44];
  header(h, sampleRate, channels, dataBytes);
  if (!stream || std::fwrite(h, 1, sizeof h, stream) != sizeof h) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  file_ = stream;
  channels_ = channels;
  framesLeft_ = frames;
  failed_ = false;
  return true;
}

bool WavWriter::write(const std::int16_t* samples, std::size_t frames, std::string* error) {
  if (!file_) return false;
  if (frames > framesLeft_) {
    failed_ = true;
    if (error) *error = "more frames than the header announces";
    return false;
  }
  const std::size_t count = frames * std::size_t(channels_);
  std::vector<std::uint8_t> bytes(count * 2);
  for (std::size_t i = 0; i < count; ++i) put16(bytes.data() + 2 * i, std::uint16_t(samples[i]));
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    failed_ = true;
    if (error) *error = std::strerror(errno);
    return false;
  }
  framesLeft_ -= frames;
  return true;
}

bool WavWriter::finish(std::string* error) {
  if (!file_) return false;
  std::FILE* file = file_;
  file_ = nullptr;
  if (failed_ || framesLeft_ != 0) {
    if (error) *error = failed_ ? "an earlier write failed" : "fewer frames than the header announces";
    return false;
  }
  if (std::fflush(file) != 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  return true;
}
