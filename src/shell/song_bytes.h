// SongBytes: a song image in memory as the shell hands it around (the built-in song or a file's
// bytes), not owned. Any thread.
#pragma once
#include <cstddef>
#include <cstdint>

struct SongBytes {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};
