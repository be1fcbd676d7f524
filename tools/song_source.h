// The song tool's library face: compiling song source into a song image (song_compiler.cpp,
// over song_lexer.h), dumping an image back as source (song_dumper.cpp; compile, dump, compile
// gives the same bytes) and embedding it in C++ (song_embedder.cpp). Any thread; no global
// state. The format is described in song/README.md.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a source may expand to (patterns played many times): events over all channel lists, and
// the image. The shipped song holds about 11 000 events in 56 KB; 262 144 events take 1.3 MB.
constexpr std::size_t kMaxSongEvents = 1u << 18;
constexpr std::size_t kMaxSongImageBytes = 16u << 20;
// The last tick an event can stand at (the player counts ticks in 32 bits).
constexpr std::uint64_t kLastSongTick = 0xFFFFFFFFu;

// Compiles `text` (named `file` in messages). Returns "" and the image, or the first error as
// "file:line:column: message".
std::string compileSongSource(const std::string& text, const std::string& file, std::vector<std::uint8_t>* image);
// Writes a parsed-and-checked image as source text. Returns "" or why the image is refused (also
// when it holds what source cannot write, so that every dump compiles back to the same bytes).
std::string dumpSongImage(const std::uint8_t* data, std::size_t size, std::string* text);
// A C++ source defining kEmbeddedSong / kEmbeddedSongSize with the image's bytes.
std::string embedSongImage(const std::vector<std::uint8_t>& image);

// Ticks of the picture grid position `beats` (0 = bar 1 beat 1; 19 600 samples a beat) under a
// single tempo, rounded to the nearest tick: the arithmetic the compiler uses for one tempo.
std::int64_t gridBeatsToTicks(double beats, std::uint32_t ticksPerQuarter, std::uint32_t microsecondsPerQuarter);
