#pragma once
// A decoded picture in memory: 8-bit RGBA, rows from the top. Independent of the renderer so
// that downloads and the profile-picture cache can use it without a graphics context.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace hf {

struct PixelImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4

    bool empty() const { return width <= 0 || height <= 0; }
};

// PNG, JPEG, BMP, GIF (first frame) or TGA bytes to RGBA. nullopt and *error on failure.
std::optional<PixelImage> DecodeImage(std::span<const uint8_t> bytes, std::string* error = nullptr);
// PNG file bytes of the picture (empty for an empty picture).
std::vector<uint8_t> EncodePng(const PixelImage& image);

}  // namespace hf
