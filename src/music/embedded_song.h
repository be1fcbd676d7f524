// The show's own song image, compiled from song/ by the song tool at build time. Read-only
// data, any thread.
#pragma once
#include <cstddef>
#include <cstdint>

extern const std::uint8_t kEmbeddedSong[];
extern const std::size_t kEmbeddedSongSize;
