/*
 * Keeps RGBA8 pixels on the CPU and mirrors them to a GL texture on demand. Constructors and
 * loaders fill _pixels, the setters change them and raise _dirty, and glHandle brings the GL
 * object up to date when that flag, the filter or the wrap mode differs from what it last
 * received. The GL fields are mutable so that drawing with a const texture can still upload. A GL
 * name belongs to one context generation, so glHandle and ReleaseGpu compare generations before
 * they use it. PNG encoding works from the CPU copy and needs no context.
 */
#include "engine/render/Texture.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "engine/core/Log.h"
#include "engine/render/detail/Gl.h"

namespace hf {

namespace {
// Adding 0.5 before the cast rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1 gives 255.5,
// cut to 255. GetPixel divides by 255, so a colour read and written back keeps its bytes.
std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(Mathf::Clamp01(v) * 255.0f + 0.5f); }
}  // namespace

// The byte count must match exactly, because pixel offsets are computed from _width and _height
// without looking at the vector's size. The casts come before the multiplication so that large
// sizes do not overflow int.
Texture::Texture(int width, int height, std::vector<std::uint8_t> rgba) {
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4u) {
        Log::Error("Texture: " + std::to_string(rgba.size()) + " bytes do not make a " + std::to_string(width) + "x" +
                   std::to_string(height) + " RGBA image; using a 1x1 magenta texture");
        _width = _height = 1;
        _pixels = {255, 0, 255, 255};
        return;
    }
    _width = width;
    _height = height;
    _pixels = std::move(rgba);
}

// Sizes below 1 are raised to 1, so this constructor makes at least one pixel.
Texture::Texture(int width, int height, Color fill) {
    _width = std::max(1, width);
    _height = std::max(1, height);
    _pixels.resize(static_cast<size_t>(_width) * static_cast<size_t>(_height) * 4u);
    const std::uint8_t c[4] = {ToByte(fill.r), ToByte(fill.g), ToByte(fill.b), ToByte(fill.a)};
    for (size_t i = 0; i < _pixels.size(); i += 4) std::copy(c, c + 4, _pixels.begin() + static_cast<std::ptrdiff_t>(i));
}

Texture::~Texture() { ReleaseGpu(); }

std::shared_ptr<Texture> Texture::LoadFromMemory(const std::uint8_t* data, std::size_t size,
                                                 const std::string& nameForErrors) {
    // stb takes the length as an int, hence the upper bound before the cast below.
    if (!data || size == 0 || size > static_cast<std::size_t>(INT32_MAX)) {
        Log::Error("Texture '" + nameForErrors + "': no image data");
        return nullptr;
    }
    int w = 0, h = 0, n = 0;
    // The last argument makes stb return four channels whatever the file holds, which is why the
    // copy below can count on w * h * 4 bytes.
    stbi_uc* px = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &n, 4);
    if (!px) {
        Log::Error("Texture '" + nameForErrors + "': cannot decode image (" + stbi_failure_reason() + ")");
        return nullptr;
    }
    std::vector<std::uint8_t> rgba(px, px + static_cast<size_t>(w) * static_cast<size_t>(h) * 4u);
    stbi_image_free(px);
    auto t = std::make_shared<Texture>(w, h, std::move(rgba));
    t->name = nameForErrors;
    return t;
}

std::shared_ptr<Texture> Texture::LoadFromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log::Error("Texture '" + path + "': cannot open file");
        return nullptr;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty file arrives as size 0 and is reported there as having no image data.
    return LoadFromMemory(bytes.data(), bytes.size(), path);
}

const std::shared_ptr<Texture>& Texture::White() {
    // Built on the first call and shared by all callers, so changing its pixels or modes would
    // show wherever it is used.
    static const std::shared_ptr<Texture> white = [] {
        auto t = std::make_shared<Texture>(1, 1, Color::white());
        t->name = "white";
        t->filterMode = FilterMode::Point;
        return t;
    }();
    return white;
}

Color Texture::GetPixel(int x, int y) const {
    // Reads outside the image take the nearest edge pixel (x = -3 reads column 0), while SetPixel
    // ignores such coordinates.
    x = Mathf::Clamp(x, 0, _width - 1);
    y = Mathf::Clamp(y, 0, _height - 1);
    const std::uint8_t* p = &_pixels[(static_cast<size_t>(y) * static_cast<size_t>(_width) + static_cast<size_t>(x)) * 4u];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void Texture::SetPixel(int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= _width || y >= _height) return;
    std::uint8_t* p = &_pixels[(static_cast<size_t>(y) * static_cast<size_t>(_width) + static_cast<size_t>(x)) * 4u];
    p[0] = ToByte(c.r);
    p[1] = ToByte(c.g);
    p[2] = ToByte(c.b);
    p[3] = ToByte(c.a);
    _dirty = true;
}

void Texture::SetPixels(std::vector<std::uint8_t> rgba) {
    // The size cannot change here; a wrong count leaves the old pixels in place. Resize is the way
    // to change dimensions.
    if (rgba.size() != _pixels.size()) {
        Log::Error("Texture '" + name + "': SetPixels got " + std::to_string(rgba.size()) + " bytes, expected " +
                   std::to_string(_pixels.size()));
        return;
    }
    _pixels = std::move(rgba);
    _dirty = true;
}

void Texture::WriteRegion(int x, int y, int w, int h, const std::uint8_t* rgba) {
    if (!rgba) return;
    // Clipping is done per pixel while the source offset keeps the full block width, so a block
    // hanging off an edge stays aligned: with x = -2 its third column lands in column 0.
    for (int row = 0; row < h; ++row) {
        int ty = y + row;
        if (ty < 0 || ty >= _height) continue;
        for (int col = 0; col < w; ++col) {
            int tx = x + col;
            if (tx < 0 || tx >= _width) continue;
            const std::uint8_t* src = rgba + (static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(col)) * 4u;
            std::uint8_t* dst = &_pixels[(static_cast<size_t>(ty) * static_cast<size_t>(_width) + static_cast<size_t>(tx)) * 4u];
            std::copy(src, src + 4, dst);
        }
    }
    _dirty = true;
}

void Texture::Resize(int width, int height) {
    width = std::max(1, width);
    height = std::max(1, height);
    std::vector<std::uint8_t> next(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u, 0);
    // Rows are copied one at a time because the stride changes. Going from 4 to 2 pixels wide, row
    // 1 starts at byte 16 in the old buffer and byte 8 in the new one.
    for (int y = 0; y < std::min(height, _height); ++y)
        std::copy_n(&_pixels[static_cast<size_t>(y) * static_cast<size_t>(_width) * 4u], static_cast<size_t>(std::min(width, _width)) * 4u,
                    &next[static_cast<size_t>(y) * static_cast<size_t>(width) * 4u]);
    _pixels = std::move(next);
    _width = width;
    _height = height;
    _dirty = true;
}

unsigned Texture::glHandle() const {
    // Without a context nothing is touched, so _dirty survives and a later call with a context
    // still uploads.
    if (!gl::contextCurrent()) return 0;
    if (_glGeneration != gl::generation()) {
        // The stale name is forgotten, not deleted, because the same number may belong to another
        // texture in the new context.
        _gl = 0;  // made under a context that no longer exists
        _dirty = true;
        _glGeneration = gl::generation();
    }
    bool fresh = false;
    if (!_gl) {
        gl::GenTextures(1, &_gl);
        fresh = true;
    }
    // A change of filter or wrap alone gets in here too, but only resets the parameters and skips
    // the pixel upload.
    if (_dirty || fresh || _glFilter != filterMode || _glWrap != wrapMode) {
        gl::BindTexture(GL_TEXTURE_2D, _gl);
        if (_dirty || fresh) {
            // GL keeps this setting between calls, so it is set for each upload to say that rows
            // are tightly packed.
            gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
            gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, _width, _height, 0, GL_RGBA, GL_UNSIGNED_BYTE, _pixels.data());
        }
        GLint mag = filterMode == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
        GLint min = filterMode == FilterMode::Point ? GL_NEAREST
                    : filterMode == FilterMode::Trilinear ? GL_LINEAR_MIPMAP_LINEAR
                                                          : GL_LINEAR;
        // Must follow the upload, as the smaller levels are computed from level 0. It also runs
        // when only the filter changed, since a mipmapping filter needs the full chain to sample
        // properly.
        if (filterMode == FilterMode::Trilinear) gl::GenerateMipmap(GL_TEXTURE_2D);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
        GLint wrap = wrapMode == TextureWrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        _dirty = false;
        _glFilter = filterMode;
        _glWrap = wrapMode;
    }
    return _gl;
}

void Texture::ReleaseGpu() const {
    // Deletes only under the generation that made the name; otherwise the name is just dropped.
    // Raising _dirty makes the next glHandle upload again from the CPU pixels.
    if (_gl && gl::contextCurrent() && _glGeneration == gl::generation()) gl::DeleteTextures(1, &_gl);
    _gl = 0;
    _dirty = true;
}

std::vector<std::uint8_t> Texture::EncodeToPNG() const { return EncodePng(_width, _height, _pixels); }

std::vector<std::uint8_t> EncodePng(int width, int height, const std::vector<std::uint8_t>& rgba) {
    std::vector<std::uint8_t> out;
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4u) {
        Log::Error("PNG: " + std::to_string(rgba.size()) + " bytes are not a " + std::to_string(width) + "x" +
                   std::to_string(height) + " RGBA image");
        return out;
    }
    // stb hands over encoded bytes through this callback; appending works however many pieces they
    // come in.
    auto sink = [](void* ctx, void* data, int size) {
        auto* v = static_cast<std::vector<std::uint8_t>*>(ctx);
        auto* b = static_cast<std::uint8_t*>(data);
        v->insert(v->end(), b, b + size);
    };
    if (!stbi_write_png_to_func(sink, &out, width, height, 4, rgba.data(), width * 4)) {
        Log::Error("PNG: encoding failed");
        // An empty vector is the failure signal that WritePng tests, so partial output must not
        // remain.
        out.clear();
    }
    return out;
}

bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba) {
    // Encoding comes before the file is opened, so bad input does not truncate an existing file.
    std::vector<std::uint8_t> bytes = EncodePng(width, height, rgba);
    if (bytes.empty()) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Writing to a stream that failed to open fails as well, so this one test covers both errors.
    if (!out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        Log::Error("PNG: cannot write '" + path + "'");
        return false;
    }
    return true;
}

}  // namespace hf
