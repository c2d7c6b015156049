#pragma once
// Private to engine/nav: the on-disk cache of built nav meshes.
//
// A file holds the Detour tiles of one build, named after the build's key (a hash of the
// geometry and the settings). Files are written to a temporary name and renamed into place,
// so a reader sees a whole file or none; a file that is short, damaged or made for another key
// is ignored (the mesh is rebuilt and the file replaced).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace hf::detail {

// Incremental 64-bit hash of the build inputs (not cryptographic: it names cache files).
class BuildHash {
public:
    void Bytes(const void* data, size_t size);
    template <typename T>
    void Value(const T& v) {
        Bytes(&v, sizeof(v));
    }
    uint64_t value() const;

private:
    uint64_t _h = 0x9E3779B97F4A7C15ull;
    uint64_t _length = 0;
};

struct CachedTile {
    unsigned char* data = nullptr;  // dtAlloc'd; the caller hands it to dtNavMesh::addTile
    int size = 0;
};

// Path of the cache file for `key` inside `dir`.
std::filesystem::path CacheFile(const std::filesystem::path& dir, uint64_t key);

// Reads the tiles stored for `key`; false (with `why` set) when there is no usable file.
bool ReadCache(const std::filesystem::path& dir, uint64_t key, std::vector<CachedTile>& tiles, std::string& why);

// Writes the tiles for `key` atomically and keeps only the newest few files of the folder.
// False (with `why` set) when the file could not be written; the build itself still stands.
bool WriteCache(const std::filesystem::path& dir, uint64_t key, const std::vector<CachedTile>& tiles,
                std::string& why);

}  // namespace hf::detail
