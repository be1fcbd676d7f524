// The song snapshots on disk: one file per song and build in the user's cache folder
// (vextal/snapshots-KEY.bin, KEY a hash of the song image, the program version and the program
// file itself), so that a song played before seeks at once from the first frame. Written through
// a temporary name and renamed; a file that is stale, damaged or of another build is ignored (and
// replaced by the next save). Any thread, one call at a time per file. A build without zlib has no
// cache: its path is "" and nothing is read or written.
#pragma once
#include <cstdint>
#include <string>

#include "music/song_snapshots.h"
#include "shell/song_bytes.h"

// The cache file for `song` played with the channels of `silencedChannels` silent ("" when there
// is no cache folder).
std::string snapshotCachePath(SongBytes song, std::uint32_t silencedChannels = 0);
// Takes the file's snapshots into `store` (bound to the same song). False, leaving the store
// alone, when there is no usable file.
bool loadSnapshotCache(const std::string& path, SongSnapshots& store);
// Writes the store's snapshots (false with *error when the file cannot be written).
bool saveSnapshotCache(const std::string& path, const SongSnapshots& store, std::string* error);
