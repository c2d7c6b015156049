/*
 * Converts between encoded picture files and RGBA pixels in memory through the stb libraries.
 */
#include "engine/web/Image.h"

#include <climits>

#include <stb_image.h>
#include <stb_image_write.h>

namespace hf {

std::optional<PixelImage> DecodeImage(std::span<const uint8_t> bytes, std::string* error) {
    // stb takes the length as an int, so larger input is refused before the cast could wrap.
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) {
        if (error) *error = "no image data";
        return std::nullopt;
    }
    int w = 0, h = 0, channels = 0;
    // The last argument asks for four channels whatever the file holds, so a 2 by 3 picture gives
    // 24 bytes.
    stbi_uc* data = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (!data) {
        if (error) *error = std::string("cannot decode image: ") + stbi_failure_reason();
        return std::nullopt;
    }
    PixelImage img;
    img.width = w;
    img.height = h;
    img.pixels.assign(data, data + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    stbi_image_free(data);
    return img;
}

std::vector<uint8_t> EncodePng(const PixelImage& image) {
    std::vector<uint8_t> out;
    // The encoder trusts the stated size, so a pixel buffer too short for it must not get that
    // far.
    if (image.empty() || image.pixels.size() < static_cast<size_t>(image.width) * image.height * 4) return out;
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
            // Appends, so output handed over in several pieces still joins up in order.
            auto* v = static_cast<std::vector<uint8_t>*>(ctx);
            auto* p = static_cast<const uint8_t*>(data);
            v->insert(v->end(), p, p + size);
        },
        &out, image.width, image.height, 4, image.pixels.data(), image.width * 4);
    return out;
}

}  // namespace hf
