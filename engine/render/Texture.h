#pragma once
// A 2D RGBA8 texture. Pixels are kept on the CPU (so tests and headless runs can read them) and
// uploaded to the GPU lazily, the first time a draw needs it on a thread with a GL context.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace hf {

// Trilinear builds mipmaps, for textures seen at a distance (terrain, ground).
enum class FilterMode { Point, Bilinear, Trilinear };
enum class TextureWrapMode { Repeat, Clamp };

class Texture {
public:
    Texture() = default;
    // Pixels are RGBA8, rows top to bottom (as image files store them).
    Texture(int width, int height, std::vector<std::uint8_t> rgba);
    Texture(int width, int height, Color fill);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Loads a PNG (or any format stb_image reads). Returns null and logs an error on failure.
    static std::shared_ptr<Texture> LoadFromFile(const std::string& path);
    static std::shared_ptr<Texture> LoadFromMemory(const std::uint8_t* data, std::size_t size,
                                                   const std::string& nameForErrors = "memory");
    // A 1x1 white texture, shared; untextured draws sample it so one shader serves both.
    static const std::shared_ptr<Texture>& White();

    int width() const { return _width; }
    int height() const { return _height; }
    const std::vector<std::uint8_t>& pixels() const { return _pixels; }
    Color GetPixel(int x, int y) const;  // y from the top row
    void SetPixel(int x, int y, Color c);
    // Replaces all pixels; size must be width*height*4.
    void SetPixels(std::vector<std::uint8_t> rgba);
    // Copies a block of RGBA8 rows (top to bottom) in at x, y; clipped to the texture.
    void WriteRegion(int x, int y, int width, int height, const std::uint8_t* rgba);
    // Changes the size; kept pixels stay at the top-left, new ones are transparent black.
    void Resize(int width, int height);

    FilterMode filterMode = FilterMode::Bilinear;
    TextureWrapMode wrapMode = TextureWrapMode::Clamp;
    std::string name;

    // PNG bytes of the pixels (empty on failure); image decoding is LoadFromMemory.
    std::vector<std::uint8_t> EncodeToPNG() const;

    // GL handle, uploading if the pixels changed since the last call. Needs a current GL context.
    unsigned glHandle() const;
    // Drops the GL object (e.g. the context is going away); pixels stay.
    void ReleaseGpu() const;

private:
    int _width = 0, _height = 0;
    std::vector<std::uint8_t> _pixels;
    mutable unsigned _gl = 0;
    mutable bool _dirty = true;
    mutable std::uint64_t _glGeneration = 0;
    mutable FilterMode _glFilter = FilterMode::Bilinear;
    mutable TextureWrapMode _glWrap = TextureWrapMode::Clamp;
};

// Writes RGBA8 pixels (rows top to bottom) as a PNG file; false (logged) on failure.
bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba);
std::vector<std::uint8_t> EncodePng(int width, int height, const std::vector<std::uint8_t>& rgba);

}  // namespace hf
