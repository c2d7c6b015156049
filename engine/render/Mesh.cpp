/*
 * Builds, edits and stores triangle meshes and uploads them to OpenGL when they are first needed.
 * The primitive functions feed a Builder, which winds triangles to agree with their vertex normals
 * and returns a mesh marked as changed; the library makes such shapes by name on request and
 * shares them from then on. MarkChanged() refreshes the bounds and sets a dirty flag that
 * glVertexArray() acts on, so code that edits the arrays directly must call it for the edit to
 * reach the GPU. GPU handles belong to one context generation and are forgotten once it has
 * passed.
 */
#include "engine/render/Mesh.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/render/Models.h"
#include "engine/render/detail/Gl.h"

namespace hf {

// ---- Bounds -------------------------------------------------------------------------------

Bounds TransformBounds(const Bounds& in, const Matrix4x4& m) {
    Bounds b;
    b.center = m.MultiplyPoint3x4(in.center);
    const Vector3& e = in.extents;
    // Each new half-size sums the old ones weighted by the absolute matrix row, which gives the
    // axis-aligned box around the transformed box. Extents (1, 1, 1) turned 45 degrees about Y
    // become about (1.41, 1, 1.41). The absolute values keep opposite signs from cancelling.
    for (int r = 0; r < 3; ++r) b.extents[r] = std::fabs(m(r, 0)) * e.x + std::fabs(m(r, 1)) * e.y + std::fabs(m(r, 2)) * e.z;
    return b;
}

// ---- Mesh ---------------------------------------------------------------------------------

Mesh::~Mesh() { ReleaseGpu(); }

void Mesh::RecalculateBounds() {
    if (vertices.empty()) {
        _bounds = Bounds();
        return;
    }
    // Starts from a real vertex rather than zero, which would stretch the bounds to the origin for
    // a mesh lying away from it.
    Vector3 mn = vertices[0], mx = vertices[0];
    for (const Vector3& v : vertices) {
        mn = Vector3::Min(mn, v);
        mx = Vector3::Max(mx, v);
    }
    _bounds = Bounds::FromMinMax(mn, mx);
}

void Mesh::RecalculateNormals() {
    normals.assign(vertices.size(), Vector3::zero());
    // Stops before an incomplete last triangle, and the test below skips triangles whose indices
    // do not exist, so this can run on a mesh that Validate() would refuse.
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        uint32_t a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
        if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
        // Left unnormalized on purpose of weighting: its length is twice the triangle's area, so
        // large faces pull a shared vertex's normal more than slivers do.
        Vector3 n = Vector3::Cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    for (Vector3& n : normals) n = n.normalized();
}

void Mesh::MarkChanged() {
    RecalculateBounds();
    _dirty = true;
}

void Mesh::Append(const Mesh& o, const Matrix4x4& m) {
    // Taken before anything is added: the other mesh's indices count from its own first vertex, so
    // with 4 vertices here its index 0 becomes 4. It must be a different mesh, as the loop bound
    // is its vertex count while this one grows.
    auto base = static_cast<uint32_t>(vertices.size());
    // Normals go through the inverse transpose so non-uniform scale keeps them perpendicular.
    Matrix4x4 inv = m.Inverse();
    for (size_t i = 0; i < o.vertices.size(); ++i) {
        vertices.push_back(m.MultiplyPoint3x4(o.vertices[i]));
        Vector3 n = i < o.normals.size() ? o.normals[i] : Vector3::up();
        // Reads the inverse by columns, which multiplies by its transpose. Stretching x by 2
        // therefore halves the normal's x before it is normalized.
        Vector3 tn{inv(0, 0) * n.x + inv(1, 0) * n.y + inv(2, 0) * n.z, inv(0, 1) * n.x + inv(1, 1) * n.y + inv(2, 1) * n.z,
                   inv(0, 2) * n.x + inv(1, 2) * n.y + inv(2, 2) * n.z};
        normals.push_back(tn.normalized());
        uv.push_back(i < o.uv.size() ? o.uv[i] : Vector2{});
    }
    // Once either mesh has colours, each vertex needs one. Joining 4 uncoloured vertices with 3
    // coloured ones gives 4 whites followed by the 3 colours.
    if (!o.colors.empty() || !colors.empty()) {
        colors.resize(base, Color::white());
        for (size_t i = 0; i < o.vertices.size(); ++i) colors.push_back(i < o.colors.size() ? o.colors[i] : Color::white());
    }
    // A mirroring transform flips the winding; swap so faces still point out.
    float det = m(0, 0) * (m(1, 1) * m(2, 2) - m(2, 1) * m(1, 2)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
                m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
    for (size_t i = 0; i + 2 < o.triangles.size(); i += 3) {
        triangles.push_back(base + o.triangles[i]);
        triangles.push_back(base + (det < 0 ? o.triangles[i + 2] : o.triangles[i + 1]));
        triangles.push_back(base + (det < 0 ? o.triangles[i + 1] : o.triangles[i + 2]));
    }
    MarkChanged();
}

// Reports the first problem found. Empty normals, uvs or colours are allowed because the upload
// has defaults for them; a filled array must match the vertex count exactly. A mesh with no data
// at all passes.
bool Mesh::Validate(std::string* reason) const {
    auto fail = [&](std::string r) {
        if (reason) *reason = std::move(r);
        return false;
    };
    if (triangles.size() % 3 != 0) return fail("index count is not a multiple of 3");
    if (!normals.empty() && normals.size() != vertices.size()) return fail("normals and vertices differ in count");
    if (!uv.empty() && uv.size() != vertices.size()) return fail("uvs and vertices differ in count");
    if (!colors.empty() && colors.size() != vertices.size()) return fail("colours and vertices differ in count");
    for (uint32_t i : triangles)
        if (i >= vertices.size()) return fail("index " + std::to_string(i) + " is past the last vertex");
    return true;
}

unsigned Mesh::glVertexArray() const {
    // Without a current context nothing is touched and the dirty flag stays, so the upload happens
    // on a later call.
    if (!gl::contextCurrent()) return 0;
    if (_glGeneration != gl::generation()) {
        // The old names died with their context and might now belong to other objects in the new
        // one, so they are forgotten without being deleted.
        _vao = _vbo = _ibo = 0;
        _dirty = true;
        _glGeneration = gl::generation();
    }
    if (!_vao) {
        gl::GenVertexArrays(1, &_vao);
        gl::GenBuffers(1, &_vbo);
        gl::GenBuffers(1, &_ibo);
        // New buffers are empty, so an upload is due even if the mesh data did not change.
        _dirty = true;
    }
    if (_dirty) {
        std::string why;
        if (!Validate(&why)) {
            Log::Error("Mesh '" + name + "' not drawn: " + why);
            // Clearing the flag means the error is logged once per change rather than on each
            // call. The index buffer is emptied, so no earlier triangles remain in it.
            _dirty = false;
            gl::BindVertexArray(_vao);
            gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, _ibo);
            gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, 0, nullptr, GL_STATIC_DRAW);
            gl::BindVertexArray(0);
            return _vao;
        }
        std::vector<float> interleaved;
        const bool tinted = !colors.empty();
        // Position, normal and uv take 3 + 3 + 2 floats, or 32 bytes per vertex; colour adds 4
        // floats for 48 bytes and starts at byte 32.
        const size_t floats = tinted ? 12 : 8;
        interleaved.reserve(vertices.size() * floats);
        for (size_t i = 0; i < vertices.size(); ++i) {
            const Vector3& p = vertices[i];
            Vector3 n = i < normals.size() ? normals[i] : Vector3::up();
            Vector2 t = i < uv.size() ? uv[i] : Vector2{};
            interleaved.insert(interleaved.end(), {p.x, p.y, p.z, n.x, n.y, n.z, t.x, t.y});
            if (tinted) interleaved.insert(interleaved.end(), {colors[i].r, colors[i].g, colors[i].b, colors[i].a});
        }
        gl::BindVertexArray(_vao);
        gl::BindBuffer(GL_ARRAY_BUFFER, _vbo);
        gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(interleaved.size() * sizeof(float)), interleaved.data(),
                       GL_STATIC_DRAW);
        const auto stride = static_cast<GLsizei>(floats * sizeof(float));
        gl::EnableVertexAttribArray(0);
        // The last argument is a byte offset into the buffer bound to GL_ARRAY_BUFFER at this
        // moment, so _vbo must be bound first. The offsets are 0, 12 and 24 bytes.
        gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
        gl::EnableVertexAttribArray(1);
        gl::VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
        gl::EnableVertexAttribArray(2);
        gl::VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
        // Untinted meshes leave location 11 off and read its constant white (set per frame).
        if (tinted) {
            gl::EnableVertexAttribArray(11);
            gl::VertexAttribPointer(11, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(8 * sizeof(float)));
        } else {
            // The same vertex array may have been set up earlier with colours, so the attribute
            // has to be switched off explicitly.
            gl::DisableVertexAttribArray(11);
        }
        // The vertex array records this binding, so it must happen while _vao is bound, and _vao
        // must be unbound before other code binds an index buffer.
        gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, _ibo);
        gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(triangles.size() * sizeof(uint32_t)),
                       triangles.data(), GL_STATIC_DRAW);
        gl::BindVertexArray(0);
        _dirty = false;
    }
    return _vao;
}

void Mesh::ReleaseGpu() const {
    // Deletes only in the context generation that made the objects. In another one the same
    // numbers could name someone else's buffers, so they are merely dropped.
    if (_vao && gl::contextCurrent() && _glGeneration == gl::generation()) {
        gl::DeleteVertexArrays(1, &_vao);
        gl::DeleteBuffers(1, &_vbo);
        gl::DeleteBuffers(1, &_ibo);
    }
    _vao = _vbo = _ibo = 0;
    // Lets a released mesh be drawn again: the next glVertexArray() call creates new buffers and
    // fills them.
    _dirty = true;
}

// ---- Primitives ---------------------------------------------------------------------------

namespace {

struct Builder {
    std::shared_ptr<Mesh> mesh = std::make_shared<Mesh>();
    // Pushes to all three arrays together, so they stay equal in length, and returns the index to
    // use in triangles.
    uint32_t Add(const Vector3& p, const Vector3& n, const Vector2& t) {
        mesh->vertices.push_back(p);
        mesh->normals.push_back(n);
        mesh->uv.push_back(t);
        return static_cast<uint32_t>(mesh->vertices.size() - 1);
    }
    // Emits the triangle facing the way its vertex normals point, whatever order it is given in,
    // so each primitive below only has to get its vertices right.
    void Tri(uint32_t a, uint32_t b, uint32_t c) {
        const auto& v = mesh->vertices;
        const auto& n = mesh->normals;
        Vector3 face = Vector3::Cross(v[b] - v[a], v[c] - v[a]);
        // The test is on a squared length, so it drops triangles whose cross product is shorter
        // than 1e-7, which is twice their area.
        if (face.sqrMagnitude() < 1e-14f) return;  // degenerate (poles, apex)
        // Summing three normals judges by their overall direction, which also suits curved
        // surfaces where each corner's normal differs. Normals must therefore be set before
        // triangles are added.
        if (Vector3::Dot(face, n[a] + n[b] + n[c]) < 0) std::swap(b, c);
        mesh->triangles.insert(mesh->triangles.end(), {a, b, c});
    }
    // Splits along the a-c diagonal. Either direction around works, but a crossing order would
    // give overlapping triangles.
    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {  // a b c d around the quad
        Tri(a, b, c);
        Tri(a, c, d);
    }
    std::shared_ptr<Mesh> Done(std::string name) {
        mesh->name = std::move(name);
        mesh->MarkChanged();
        return mesh;
    }
};

// A grid of (rows + 1) x (cols + 1) vertices on a surface of revolution: profile(i) gives the
// radius, height and normal elevation for ring i.
struct Ring {
    float radius, y;
    // Only the ratio of these two matters, because Revolve() normalizes the direction.
    float normalRadial, normalY;
    float v;
};

void Revolve(Builder& b, const std::vector<Ring>& rings, int segments) {
    const auto first = static_cast<uint32_t>(b.mesh->vertices.size());
    // One more column than segments: the first and last share a position but need u = 0 and u = 1,
    // or the texture would run backwards across the seam. 24 segments give 25 vertices per ring.
    const auto cols = static_cast<uint32_t>(segments + 1);
    for (const Ring& r : rings)
        for (int j = 0; j <= segments; ++j) {
            float phi = 2.0f * Mathf::PI * static_cast<float>(j) / static_cast<float>(segments);
            float c = std::cos(phi), s = std::sin(phi);
            b.Add({r.radius * c, r.y, r.radius * s}, Vector3{r.normalRadial * c, r.normalY, r.normalRadial * s}.normalized(),
                  {static_cast<float>(j) / static_cast<float>(segments), r.v});
        }
    // Written as i + 1 < size because size - 1 would wrap around for an empty list.
    for (uint32_t i = 0; i + 1 < rings.size(); ++i)
        for (uint32_t j = 0; j < static_cast<uint32_t>(segments); ++j) {
            // With 25 columns, the first cell of the first ring uses 0, 1, 26 and 25. Where a ring
            // has zero radius, one triangle of the cell collapses and Tri() drops it.
            uint32_t a = first + i * cols + j, bb = a + 1, c = a + cols + 1, d = a + cols;
            b.Quad(a, bb, c, d);
        }
}

// Adds its own rim vertices instead of reusing the side's, since the flat normal differs from the
// side normal and sharing would smooth the edge. The uvs map the disc to the largest circle in the
// texture.
void Cap(Builder& b, float radius, float y, float ny, int segments) {
    uint32_t centre = b.Add({0, y, 0}, {0, ny, 0}, {0.5f, 0.5f});
    uint32_t first = 0;
    for (int j = 0; j <= segments; ++j) {
        float phi = 2.0f * Mathf::PI * static_cast<float>(j) / static_cast<float>(segments);
        float c = std::cos(phi), s = std::sin(phi);
        uint32_t idx = b.Add({radius * c, y, radius * s}, {0, ny, 0}, {0.5f + 0.5f * c, 0.5f + 0.5f * s});
        if (j == 0) first = idx;
    }
    // The rim holds segments + 1 consecutive vertices, the last repeating the first position, so
    // the fan closes without wrapping the index.
    for (int j = 0; j < segments; ++j) b.Tri(centre, first + static_cast<uint32_t>(j), first + static_cast<uint32_t>(j) + 1);
}

}  // namespace

namespace Primitives {

std::shared_ptr<Mesh> Box(const Vector3& size) {
    Builder b;
    Vector3 h = size * 0.5f;
    const Vector3 normals[6] = {Vector3::right(), Vector3::left(), Vector3::up(), Vector3::down(), Vector3::forward(), Vector3::back()};
    const Vector3 ups[6] = {Vector3::up(), Vector3::up(), Vector3::forward(), Vector3::back(), Vector3::up(), Vector3::up()};
    for (int f = 0; f < 6; ++f) {
        Vector3 n = normals[f], v = ups[f];
        Vector3 u = Vector3::Cross(v, n);  // so that Cross(u, v) == n
        // Picks a corner of the cube from -1 to 1 and scales it by the half size. For size (2, 4,
        // 6), the right face's (-1, -1) corner is (1, -1, 1), which becomes (1, -2, 3).
        auto corner = [&](float su, float sv) { return Vector3::Scale(n + u * su + v * sv, h); };
        uint32_t a = b.Add(corner(-1, -1), n, {0, 0});
        uint32_t bb = b.Add(corner(1, -1), n, {1, 0});
        uint32_t c = b.Add(corner(1, 1), n, {1, 1});
        uint32_t d = b.Add(corner(-1, 1), n, {0, 1});
        b.Quad(a, bb, c, d);
    }
    return b.Done("box");
}

std::shared_ptr<Mesh> Sphere(float radius, int lon, int lat) {
    // Three segments around and two bands down are the least that enclose a volume; smaller
    // requests are raised to that.
    lon = std::max(lon, 3);
    lat = std::max(lat, 2);
    Builder b;
    std::vector<Ring> rings;
    for (int i = 0; i <= lat; ++i) {
        // Runs from the top pole at 0 to the bottom pole at pi. Sine and cosine serve both as
        // position and as the unit normal, and v falls from 1 to 0.
        float theta = Mathf::PI * static_cast<float>(i) / static_cast<float>(lat);
        float s = std::sin(theta), c = std::cos(theta);
        rings.push_back({radius * s, radius * c, s, c, 1.0f - static_cast<float>(i) / static_cast<float>(lat)});
    }
    Revolve(b, rings, lon);
    return b.Done("sphere");
}

std::shared_ptr<Mesh> Capsule(float radius, float height, int segments, int capRings) {
    segments = std::max(segments, 3);
    capRings = std::max(capRings, 1);
    // Height includes both caps, so it cannot be less than the diameter. At exactly that value the
    // straight part vanishes and the shape is a sphere.
    height = std::max(height, 2.0f * radius);
    float half = height * 0.5f - radius;  // centre of each hemisphere
    Builder b;
    std::vector<Ring> rings;
    for (int i = 0; i <= capRings; ++i) {  // top hemisphere, pole to equator
        float theta = 0.5f * Mathf::PI * static_cast<float>(i) / static_cast<float>(capRings);
        float s = std::sin(theta), c = std::cos(theta);
        rings.push_back({radius * s, half + radius * c, s, c, 0});
    }
    // The equator appears twice, once at +half and once at -half, and the band between those two
    // rings forms the straight side.
    for (int i = 0; i <= capRings; ++i) {  // bottom hemisphere, equator to pole
        float theta = 0.5f * Mathf::PI + 0.5f * Mathf::PI * static_cast<float>(i) / static_cast<float>(capRings);
        float s = std::sin(theta), c = std::cos(theta);
        rings.push_back({radius * s, -half + radius * c, s, c, 0});
    }
    // Spreads v by height over the whole shape. With radius 0.5 and height 2, half is 0.5 and the
    // upper equator gets v = (0.5 + 1) / 2 = 0.75.
    for (Ring& r : rings) r.v = (r.y + height * 0.5f) / height;
    Revolve(b, rings, segments);
    return b.Done("capsule");
}

std::shared_ptr<Mesh> Cylinder(float radius, float height, int segments) {
    segments = std::max(segments, 3);
    Builder b;
    float h = height * 0.5f;
    // Both rings have purely horizontal normals; the caps bring separate vertices, which keeps the
    // rims sharp.
    Revolve(b, {{radius, h, 1, 0, 1}, {radius, -h, 1, 0, 0}}, segments);
    Cap(b, radius, h, 1, segments);
    Cap(b, radius, -h, -1, segments);
    return b.Done("cylinder");
}

std::shared_ptr<Mesh> Cone(float radius, float height, int segments) {
    segments = std::max(segments, 3);
    Builder b;
    // For radius 0.5 and height 1 the side normal is (1, 0.5) before normalizing, which is
    // perpendicular to the slope (0.5, -1).
    float h = height * 0.5f;
    // Side normals lean up by the slope; a zero-radius ring at the apex keeps per-segment normals.
    Revolve(b, {{0.0f, h, height, radius, 1}, {radius, -h, height, radius, 0}}, segments);
    Cap(b, radius, -h, -1, segments);
    return b.Done("cone");
}

std::shared_ptr<Mesh> Plane(float width, float depth, int subdivisions) {
    subdivisions = std::max(subdivisions, 1);
    Builder b;
    const int n = subdivisions;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) {
            float u = static_cast<float>(x) / static_cast<float>(n), v = static_cast<float>(z) / static_cast<float>(n);
            // Centred on the origin in the XZ plane, with (n + 1) x (n + 1) vertices shared
            // between neighbouring cells.
            b.Add({(u - 0.5f) * width, 0, (v - 0.5f) * depth}, Vector3::up(), {u, v});
        }
    const auto cols = static_cast<uint32_t>(n + 1);
    for (uint32_t z = 0; z < static_cast<uint32_t>(n); ++z)
        for (uint32_t x = 0; x < static_cast<uint32_t>(n); ++x) {
            uint32_t a = z * cols + x;
            b.Quad(a, a + 1, a + cols + 1, a + cols);
        }
    return b.Done("plane");
}

std::shared_ptr<Mesh> Quad(float width, float height) {
    Builder b;
    float w = width * 0.5f, h = height * 0.5f;
    // The normal points along -Z, so the quad faces a viewer who looks along +Z at it.
    uint32_t a = b.Add({-w, -h, 0}, Vector3::back(), {0, 0});
    uint32_t bb = b.Add({w, -h, 0}, Vector3::back(), {1, 0});
    uint32_t c = b.Add({w, h, 0}, Vector3::back(), {1, 1});
    uint32_t d = b.Add({-w, h, 0}, Vector3::back(), {0, 1});
    b.Quad(a, bb, c, d);
    return b.Done("quad");
}

std::shared_ptr<Mesh> Terrain(const std::vector<float>& heights, int columns, int rows, const Vector3& size) {
    // Multiplies as size_t, since the product of two large ints could overflow. The fallback grid
    // passes this test, so the call below recurses just once.
    if (columns < 2 || rows < 2 || heights.size() != static_cast<size_t>(columns) * static_cast<size_t>(rows)) {
        Log::Error("Terrain: " + std::to_string(heights.size()) + " heights do not fill a " + std::to_string(columns) +
                   " x " + std::to_string(rows) + " grid (at least 2 x 2); using a flat one");
        return Terrain(std::vector<float>(4, 0.0f), 2, 2, size);
    }
    Builder b;
    for (int z = 0; z < rows; ++z)
        for (int x = 0; x < columns; ++x) {
            float u = static_cast<float>(x) / static_cast<float>(columns - 1);
            float v = static_cast<float>(z) / static_cast<float>(rows - 1);
            // Heights are stored row by row with x running fastest: with 3 columns, x = 1 and z =
            // 2 read entry 7.
            float hgt = heights[static_cast<size_t>(z) * static_cast<size_t>(columns) + static_cast<size_t>(x)];
            // Starts at the origin and extends to size, unlike Plane, which is centred. The up
            // normal is temporary and only tells Tri() which side is the top.
            b.Add({u * size.x, hgt * size.y, v * size.z}, Vector3::up(), {u, v});
        }
    const auto cols = static_cast<uint32_t>(columns);
    for (uint32_t z = 0; z + 1 < static_cast<uint32_t>(rows); ++z)
        for (uint32_t x = 0; x + 1 < cols; ++x) {
            uint32_t a = z * cols + x;
            b.Quad(a, a + 1, a + cols + 1, a + cols);
        }
    // Must follow the triangles, from which it derives the real slopes. Shared grid vertices make
    // the shading smooth.
    b.mesh->RecalculateNormals();
    return b.Done("terrain");
}

}  // namespace Primitives

// ---- MeshLibrary --------------------------------------------------------------------------

namespace {
struct LibraryState {
    std::mutex mutex;
    // The transparent comparison allows lookup by string_view without building a string.
    std::map<std::string, std::shared_ptr<Mesh>, std::less<>> meshes;
};
LibraryState& Library() {
    static LibraryState s;
    return s;
}
// Makes a new mesh on each call and returns null for an unknown name. Get() and Has() call it with
// the library mutex held, so nothing reached from here may call MeshLibrary.
std::shared_ptr<Mesh> BuiltIn(std::string_view given) {
    std::string name(given);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "box" || name == "cube") return Primitives::Box();
    // Round primitives at three levels of detail: full for what fills the screen, "_medium"
    // and "_low" for small parts (a soldier's limbs, wheels) where the segments are not seen.
    int detail = 2;
    for (auto [suffix, level] : {std::pair<std::string_view, int>{"_low", 0}, {"_medium", 1}})
        if (name.size() > suffix.size() && name.ends_with(suffix)) {
            name.resize(name.size() - suffix.size());
            detail = level;
        }
    static constexpr int kRound[3] = {8, 12, 24}, kRings[3] = {2, 4, 8};
    // A full sphere gets 24 segments and 16 bands, medium 12 and 8, low 8 and 5; the floor of 4
    // guards the band count if smaller levels are added.
    const int seg = kRound[detail], rings = kRings[detail];
    if (name == "sphere") return Primitives::Sphere(0.5f, seg, std::max(4, seg * 2 / 3));
    if (name == "capsule") return Primitives::Capsule(0.5f, 2.0f, seg, rings);
    if (name == "cylinder") return Primitives::Cylinder(0.5f, 2.0f, seg);
    if (name == "cone") return Primitives::Cone(0.5f, 1.0f, seg);
    // The suffixes apply to round shapes only, so "plane_low" is unknown rather than a plain
    // plane.
    if (detail != 2) return nullptr;
    if (name == "plane") return Primitives::Plane();
    if (name == "quad") return Primitives::Quad();
    return Models::Make(name);
}
}  // namespace

std::shared_ptr<Mesh> MeshLibrary::Get(std::string_view name) {
    LibraryState& lib = Library();
    std::lock_guard lock(lib.mutex);
    // Stored entries come first, so a registered mesh replaces a built-in of the same name. The
    // match here is case-sensitive.
    if (auto it = lib.meshes.find(name); it != lib.meshes.end()) return it->second;
    if (auto m = BuiltIn(name)) {
        // Kept under the spelling asked for, so "Cube" and "cube" become separate meshes. Callers
        // with the same spelling share one object and see each other's edits.
        lib.meshes.emplace(std::string(name), m);
        return m;
    }
    if (World::FirstReport("mesh:" + std::string(name))) {
        Log::Error("Mesh '" + std::string(name) + "' is neither a primitive nor registered");
    }
    // A failed lookup stores nothing, so the name works as soon as it is registered.
    return nullptr;
}

void MeshLibrary::Register(const std::string& name, std::shared_ptr<Mesh> mesh) {
    LibraryState& lib = Library();
    std::lock_guard lock(lib.mutex);
    // Must run before the pointer is moved from. A name the mesh already has is kept, even if it
    // differs from the key.
    if (mesh && mesh->name.empty()) mesh->name = name;
    // Replaces an existing entry; holders of the earlier mesh keep it alive through their own
    // shared pointers.
    lib.meshes[name] = std::move(mesh);
}

bool MeshLibrary::Has(std::string_view name) {
    LibraryState& lib = Library();
    std::lock_guard lock(lib.mutex);
    // Checks the map first, because testing for a built-in constructs the whole mesh and then
    // discards it without storing it.
    return lib.meshes.count(name) || BuiltIn(name) != nullptr;
}

}  // namespace hf
