// The snapshot cache file: header, entries and a CRC-32 over both (zlib), through std streams.
#include "shell/snapshot_cache.h"

#if VEXTAL_HAVE_ZLIB
#include <zlib.h>
#endif

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/process.h"

#if VEXTAL_HAVE_ZLIB
namespace {

// Stores a song's snapshots in one file and takes them back only when everything about it matches.
// A hash of the song, the build and the silenced channels goes into the file name, and both save
// and load read the key back from that path. Saving builds the whole file in memory, appends a
// checksum and renames it into place. Loading checks size, checksum, magic, key and pass end, then
// parses the entries, and touches the store only once the whole file has parsed.
constexpr char kMagic[8] = {'V', 'X', 'S', 'N', 'A', 'P', '0', '1'};
// Header: magic, key, pass end, interval (u64 each), complete, count (u32 each); entry heads are
// frame (u64), player and synthesizer sizes (u32); a CRC-32 of all before it ends the file.
constexpr std::size_t kHeaderBytes = 8 + 8 * 3 + 4 * 2;
constexpr std::size_t kEntryHeadBytes = 8 + 4 * 2;
// 1 MiB above the store's own limit leaves room for the header and entry heads.
constexpr std::size_t kMaxFileBytes = SongSnapshots::kStoredLimit + (std::size_t(1) << 20);

// Takes the running hash, so calls chain: hashing two blocks in turn gives the same result as
// hashing them joined.
std::uint64_t fnv1a(std::uint64_t hash, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 0x100000001b3ull;
  return hash;
}

// The program file's CRC-32, read once: snapshots are object bytes of one build.
std::uint32_t buildIdentity() {
  // A function-local static is initialised once even when several threads arrive together.
  static const std::uint32_t identity = [] {
    std::ifstream in(platform::executablePath(), std::ios::binary);
    std::vector<char> chunk(std::size_t(1) << 20);
    uLong crc = crc32(0, nullptr, 0);
    // The last, short read sets the fail state but still has bytes to count, hence the gcount
    // test: a 2.5 MiB file gives two full chunks and one half.
    while (in.read(chunk.data(), std::streamsize(chunk.size())) || in.gcount() > 0)
      crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk.data()), uInt(in.gcount()));
    return std::uint32_t(crc);
  }();
  return identity;
}

std::uint64_t cacheKey(SongBytes song, std::uint32_t silencedChannels) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  h = fnv1a(h, song.data, song.size);
  h = fnv1a(h, VEXTAL_VERSION, std::strlen(VEXTAL_VERSION));
  // All four are widened to 64 bits, so the array has no padding bytes that could make the hash
  // vary.
  std::uint64_t layout[4] = {buildIdentity(), sizeof(Synth), sizeof(MusicPlayer), silencedChannels};
  return fnv1a(h, layout, sizeof layout);
}

void put(std::vector<std::uint8_t>& out, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  out.insert(out.end(), p, p + size);
}

template <class T>
bool take(const std::vector<std::uint8_t>& in, std::size_t& at, std::size_t end, T* value) {
  // at never passes end, so the subtraction cannot wrap. On failure the position stays where it
  // was.
  if (end - at < sizeof(T)) return false;
  // Copied rather than cast because an offset in the file need not be aligned for T.
  std::memcpy(value, in.data() + at, sizeof(T));
  at += sizeof(T);
  return true;
}

std::uint64_t keyOfPath(const std::string& path) {
  std::size_t dash = path.rfind('-');
  if (dash == std::string::npos) return 0;
  // strtoull stops at the dot, so a name ending in "-00000000000000ff.bin" gives 255.
  return std::strtoull(path.c_str() + dash + 1, nullptr, 16);
}

}  // namespace

std::string snapshotCachePath(SongBytes song, std::uint32_t silencedChannels) {
  std::string folder = platform::userCacheFolder();
  if (folder.empty()) return "";
  char name[64];
  // The key is padded to 16 hex digits, which makes the name 38 characters long and leaves room in
  // the buffer.
  std::snprintf(name, sizeof name, "/vextal/snapshots-%016llx.bin", (unsigned long long)cacheKey(song, silencedChannels));
  return folder + name;
}

bool loadSnapshotCache(const std::string& path, SongSnapshots& store) {
  if (path.empty()) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  std::streamoff length = in.tellg();
  // The smallest file is 44 bytes, a 40-byte header and the checksum; below that the size minus 4
  // could wrap. A failed tellg returns -1 and is refused here too.
  if (length < std::streamoff(kHeaderBytes + 4) || length > std::streamoff(kMaxFileBytes)) return false;
  in.seekg(0);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), length)) return false;

  std::size_t end = bytes.size() - 4;
  std::uint32_t stored;
  std::memcpy(&stored, bytes.data() + end, 4);
  // Checked before any field is used, so the counts and sizes below come from an undamaged file.
  if (std::uint32_t(crc32(0, bytes.data(), uInt(end))) != stored) return false;
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return false;
  std::size_t at = sizeof kMagic;
  std::uint64_t key, passEnd, interval;
  std::uint32_t complete, count;
  if (!take(bytes, at, end, &key) || !take(bytes, at, end, &passEnd) || !take(bytes, at, end, &interval) ||
      !take(bytes, at, end, &complete) || !take(bytes, at, end, &count))
    return false;
  if (key != keyOfPath(path) || passEnd != store.passEnd() || interval == 0) return false;
  std::vector<SongSnapshots::Entry> entries;
  for (std::uint32_t i = 0; i < count; ++i) {
    SongSnapshots::Entry e;
    std::uint32_t playerSize, synthSize;
    if (!take(bytes, at, end, &e.frame) || !take(bytes, at, end, &playerSize) || !take(bytes, at, end, &synthSize))
      return false;
    // The sizes are compared with the bytes left before any iterator is formed from them, as one
    // past the end would be undefined.
    if (playerSize != sizeof(MusicPlayer) || end - at < std::size_t(playerSize) + synthSize) return false;
    e.player = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin() + long(at),
                                                                 bytes.begin() + long(at + playerSize));
    at += playerSize;
    e.synth = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin() + long(at),
                                                                bytes.begin() + long(at + synthSize));
    at += synthSize;
    entries.push_back(std::move(e));
  }
  // Bytes left over after the last entry mean the count and the contents disagree.
  if (at != end) return false;
  store.adopt(std::move(entries), interval, complete != 0);
  return true;
}

bool saveSnapshotCache(const std::string& path, const SongSnapshots& store, std::string* error) {
  // No cache folder is not a failure: there is simply nothing to save.
  if (path.empty()) return true;
  std::vector<SongSnapshots::Entry> entries = store.entries();
  std::vector<std::uint8_t> out;
  put(out, kMagic, sizeof kMagic);
  // Taken from the path so that the header agrees with the name, which loading insists on.
  std::uint64_t key = keyOfPath(path), passEnd = store.passEnd(), interval = store.interval();
  std::uint32_t complete = store.complete() ? 1 : 0, count = std::uint32_t(entries.size());
  put(out, &key, 8);
  put(out, &passEnd, 8);
  put(out, &interval, 8);
  put(out, &complete, 4);
  put(out, &count, 4);
  for (const SongSnapshots::Entry& e : entries) {
    std::uint32_t playerSize = std::uint32_t(e.player->size()), synthSize = std::uint32_t(e.synth->size());
    put(out, &e.frame, 8);
    put(out, &playerSize, 4);
    put(out, &synthSize, 4);
    put(out, e.player->data(), playerSize);
    put(out, e.synth->data(), synthSize);
  }
  // Covers everything so far; loading splits off the last four bytes in the same way.
  std::uint32_t crc = std::uint32_t(crc32(0, out.data(), uInt(out.size())));
  put(out, &crc, 4);

  std::error_code ec;
  // The error code is not looked at: if the folder is missing, opening the temporary file fails
  // and reports it.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  // The process id keeps two running shows from writing into the same temporary file.
  std::string temporary = path + ".part" + std::to_string(platform::processId());
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    // Pushes buffered bytes out first, so that a full disk shows in the stream state tested next.
    file.flush();
    if (!file) {
      std::remove(temporary.c_str());
      if (error) *error = "cannot write the snapshot cache '" + temporary + "'";
      return false;
    }
  }
  std::string why;
  if (!platform::replaceFile(temporary, path, &why)) {
    std::remove(temporary.c_str());
    if (error) *error = "cannot write the snapshot cache '" + path + "': " + why;
    return false;
  }
  return true;
}
#else
// Without zlib there is no cache on disk: every start renders its snapshots afresh.
std::string snapshotCachePath(SongBytes, std::uint32_t) { return ""; }
bool loadSnapshotCache(const std::string&, SongSnapshots&) { return false; }
// True, as for an empty path in the zlib build: having no cache is not an error.
bool saveSnapshotCache(const std::string&, const SongSnapshots&, std::string*) { return true; }
#endif
