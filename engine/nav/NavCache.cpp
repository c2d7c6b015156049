// The nav-mesh cache files: reading with every check a damaged file needs, atomic writing.
//
// Layout (native byte order; the cache never leaves the machine that wrote it):
//   "HFNAVC01"  u64 key  u32 tileCount  u32 0  u64 payloadHash  then per tile: u32 size, bytes
#include "engine/nav/detail/NavCache.h"

#include <DetourAlloc.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace hf::detail {

namespace {

// ReadCache judges these bytes before any other header field. Change them whenever the layout
// changes, or old files would be parsed under the new rules.
constexpr char kMagic[8] = {'H', 'F', 'N', 'A', 'V', 'C', '0', '1'};
constexpr uint32_t kMaxTiles = 1u << 14;              // Detour's tile limit as the build sets it
constexpr uint64_t kMaxFileBytes = 1ull << 30;        // far above any level; guards bad sizes
constexpr size_t kKeepFiles = 8;                      // one per level and settings in use
constexpr size_t kHeaderBytes = 8 + 8 + 4 + 4 + 8;

uint64_t Mix(uint64_t h, uint64_t w) {
    h ^= w * 0xFF51AFD7ED558CCDull;
    h = (h << 27) | (h >> 37);
    return h * 0xC4CEB9FE1A85EC53ull + 0x9E3779B97F4A7C15ull;
}

uint64_t HashOf(const unsigned char* p, size_t n) {
    BuildHash h;
    h.Bytes(p, n);
    return h.value();
}

template <typename T>
void Put(std::vector<unsigned char>& out, const T& v) {
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    out.insert(out.end(), p, p + sizeof(v));
}

// Copies a value out at the cursor and moves the cursor past it; with too few bytes left it
// changes neither. The subtraction needs at <= in.size(), which holds because the cursor only
// moves over bytes already checked.
template <typename T>
bool Get(const std::vector<unsigned char>& in, size_t& at, T& v) {
    if (in.size() - at < sizeof(v)) return false;
    std::memcpy(&v, in.data() + at, sizeof(v));
    at += sizeof(v);
    return true;
}

void FreeAll(std::vector<CachedTile>& tiles) {
    for (CachedTile& t : tiles) dtFree(t.data);
    tiles.clear();
}

// A temporary file ends in something like .bin.tmp-12-0, whose extension is .tmp-12-0, so it does
// not match and Prune leaves another process's half-written file alone.
bool IsCacheFile(const std::filesystem::path& p) {
    const std::string name = p.filename().string();
    return name.rfind("navmesh-", 0) == 0 && p.extension() == ".bin";
}

// The file just written is left out of the list and counted as the extra one, so it survives
// whatever its time stamp. A failed removal is ignored; the file is simply a candidate again next
// time.
void Prune(const std::filesystem::path& dir, const std::filesystem::path& keep) {
    std::error_code ec;
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> files;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        if (!e.is_regular_file(ec) || !IsCacheFile(e.path()) || e.path() == keep) continue;
        files.emplace_back(e.last_write_time(ec), e.path());
    }
    if (files.size() + 1 <= kKeepFiles) return;
    std::sort(files.begin(), files.end());  // oldest first
    // With 10 other files, i + 8 < 11 removes the three oldest, and the 7 left plus keep make 8.
    for (size_t i = 0; i + kKeepFiles < files.size() + 1; ++i) std::filesystem::remove(files[i].second, ec);
}

}  // namespace

// Takes eight bytes at a time, then the rest zero-filled to a word. The tail ends with the call,
// so the split counts: 3 bytes and then 5 are mixed as two words, the same 8 at once as one.
void BuildHash::Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    _length += size;
    while (size >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        _h = Mix(_h, w);
        p += 8;
        size -= 8;
    }
    if (size) {
        uint64_t w = 0;
        std::memcpy(&w, p, size);
        // The tail has 1 to 7 bytes and its size goes into the top byte, so a tail of one zero
        // byte and a tail of two give different words.
        _h = Mix(_h, w ^ (static_cast<uint64_t>(size) << 56));
    }
}

uint64_t BuildHash::value() const {
    uint64_t h = Mix(_h, _length);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return h;
}

std::filesystem::path CacheFile(const std::filesystem::path& dir, uint64_t key) {
    char name[40];
    std::snprintf(name, sizeof(name), "navmesh-%016llx.bin", static_cast<unsigned long long>(key));
    return dir / name;
}

// On success the caller owns the buffers in tiles, which come from dtAlloc and go back through
// dtFree. On failure tiles is empty and why holds the reason. clear() drops old pointers without
// freeing them, so their buffers must be released or handed on before the call.
bool ReadCache(const std::filesystem::path& dir, uint64_t key, std::vector<CachedTile>& tiles, std::string& why) {
    tiles.clear();
    const std::filesystem::path file = CacheFile(dir, key);
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) {
        why = "no cached mesh";
        return false;
    }
    if (size < kHeaderBytes || size > kMaxFileBytes) {
        why = "the cache file has a bad size";
        return false;
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    {
        std::ifstream in(file, std::ios::binary);
        if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
            why = "the cache file could not be read";
            return false;
        }
    }
    size_t at = 0;
    char magic[8];
    uint64_t storedKey = 0, payloadHash = 0;
    uint32_t count = 0, reserved = 0;
    // The size check guarantees the 32 header bytes, so these five reads cannot fail and their
    // results go untested. reserved is read only to move the cursor.
    Get(bytes, at, magic);
    Get(bytes, at, storedKey);
    Get(bytes, at, count);
    Get(bytes, at, reserved);
    Get(bytes, at, payloadHash);
    if (std::memcmp(magic, kMagic, sizeof(magic)) != 0) {
        why = "the cache file is not a nav-mesh cache of this version";
        return false;
    }
    if (storedKey != key) {
        why = "the cache file was made for other geometry or settings";
        return false;
    }
    if (count == 0 || count > kMaxTiles) {
        why = "the cache file has a bad tile count";
        return false;
    }
    // The hash covers only the bytes after the header. A wrong tile count shows up later: too high
    // and the loop runs short, too low and bytes are left over.
    if (HashOf(bytes.data() + at, bytes.size() - at) != payloadHash) {
        why = "the cache file is damaged";
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t n = 0;
        // Comparing n with what is left avoids a sum that could overflow. The 1 GiB file limit
        // also keeps n within int for the cast below.
        if (!Get(bytes, at, n) || n == 0 || n > bytes.size() - at) {
            FreeAll(tiles);
            why = "the cache file is truncated";
            return false;
        }
        auto* data = static_cast<unsigned char*>(dtAlloc(n, DT_ALLOC_PERM));
        if (!data) {
            FreeAll(tiles);
            why = "out of memory";
            return false;
        }
        std::memcpy(data, bytes.data() + at, n);
        at += n;
        tiles.push_back({data, static_cast<int>(n)});
    }
    if (at != bytes.size()) {
        FreeAll(tiles);
        why = "the cache file has trailing bytes";
        return false;
    }
    return true;
}

bool WriteCache(const std::filesystem::path& dir, uint64_t key, const std::vector<CachedTile>& tiles,
                std::string& why) {
    std::error_code ec;
    // The cache sits in the player's data folder, where every file is the owner's alone.
    bool made = !std::filesystem::exists(dir, ec);
    std::filesystem::create_directories(dir, ec);
    if (!ec && made) std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    if (ec) {
        why = "cannot create '" + dir.string() + "': " + ec.message();
        return false;
    }
    std::vector<unsigned char> payload;
    for (const CachedTile& t : tiles) {
        Put(payload, static_cast<uint32_t>(t.size));
        payload.insert(payload.end(), t.data, t.data + t.size);
    }
    std::vector<unsigned char> out;
    out.reserve(kHeaderBytes + payload.size());
    out.insert(out.end(), kMagic, kMagic + sizeof(kMagic));
    Put(out, key);
    Put(out, static_cast<uint32_t>(tiles.size()));
    Put(out, uint32_t{0});
    Put(out, HashOf(payload.data(), payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());

    // Unique per process and call, so two games sharing a data folder never write one file.
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path file = CacheFile(dir, key);
    // The temporary file sits in the same folder as the final one, so the rename stays on one file
    // system and replaces the old cache in one step: a reader sees the old file or the new one.
    std::filesystem::path tmp = file;
    tmp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = "cannot write '" + tmp.string() + "': " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (done < out.size()) {
        // write may take only part of the data, so each round goes on from done. EINTR means
        // nothing was written yet, and the call is repeated.
        ssize_t n = ::write(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (ok && ::fsync(fd) != 0) ok = false;
    const int err = errno;
    if (::close(fd) != 0) ok = false;
    if (!ok || std::rename(tmp.c_str(), file.c_str()) != 0) {
        why = "cannot write '" + file.string() + "': " + std::strerror(ok ? errno : err);
        std::filesystem::remove(tmp, ec);
        return false;
    }
    Prune(dir, file);
    return true;
}

}  // namespace hf::detail
