#pragma once
// Triangle meshes: CPU arrays (positions, normals, uvs, indices) plus a lazily uploaded GPU
// copy, and the procedural primitives that scenes and templates name ("box", "sphere", ...).
// Sizes follow the usual engine conventions so level content reads the same: a unit box, a
// sphere of diameter 1, a capsule and cylinder of radius 0.5 and height 2, a 10 x 10 plane.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Bounds.h"
#include "engine/core/Math.h"

namespace hf {

// Bounds of a box after a transform (tight around the transformed box's corners).
Bounds TransformBounds(const Bounds& b, const Matrix4x4& m);

class Mesh {
public:
    Mesh() = default;
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    std::string name;
    std::vector<Vector3> vertices;
    std::vector<Vector3> normals;
    std::vector<Vector2> uv;
    // Optional per-vertex tint, multiplied with the material colour: a tree's trunk and crown
    // in one mesh stay one draw. Empty draws white.
    std::vector<Color> colors;
    // Three indices per triangle, clockwise seen from outside: Cross(b - a, c - a) points out
    // (the left-handed convention game engines use).
    std::vector<uint32_t> triangles;

    int triangleCount() const { return static_cast<int>(triangles.size() / 3); }
    const Bounds& bounds() const { return _bounds; }
    void RecalculateBounds();
    // Smooth normals from the triangles (area weighted).
    void RecalculateNormals();
    // Call after editing the arrays so the GPU copy is refreshed; also recomputes bounds.
    void MarkChanged();
    // Appends another mesh transformed by m (builds composite models into one mesh).
    void Append(const Mesh& other, const Matrix4x4& m);
    // False (with the reason) when indices point outside the vertices or arrays disagree.
    bool Validate(std::string* reason) const;

    // GPU side (render module only). Needs a current context.
    unsigned glVertexArray() const;
    unsigned glIndexBuffer() const { return _ibo; }
    void ReleaseGpu() const;

private:
    Bounds _bounds;
    mutable unsigned _vao = 0, _vbo = 0, _ibo = 0;
    mutable bool _dirty = true;
    mutable uint64_t _glGeneration = 0;
};

// Procedural meshes. Segment counts are clamped to sane minimums.
namespace Primitives {
std::shared_ptr<Mesh> Box(const Vector3& size = Vector3::one());
std::shared_ptr<Mesh> Sphere(float radius = 0.5f, int longitudeSegments = 24, int latitudeSegments = 16);
std::shared_ptr<Mesh> Capsule(float radius = 0.5f, float height = 2.0f, int segments = 24, int capRings = 8);
std::shared_ptr<Mesh> Cylinder(float radius = 0.5f, float height = 2.0f, int segments = 24);
// Apex up, base centred on y = -height / 2.
std::shared_ptr<Mesh> Cone(float radius = 0.5f, float height = 1.0f, int segments = 24);
// In the XZ plane, facing +Y, centred; subdivisions per side.
std::shared_ptr<Mesh> Plane(float width = 10.0f, float depth = 10.0f, int subdivisions = 10);
// A 1 x 1 quad in the XY plane facing -Z (towards a default camera), as sprites and billboards use.
std::shared_ptr<Mesh> Quad(float width = 1.0f, float height = 1.0f);
// Height-field: heights row-major, columns along X and rows along Z, each sample 0..1 scaled by
// size.y; the grid spans size.x by size.z with its corner at the origin.
std::shared_ptr<Mesh> Terrain(const std::vector<float>& heights, int columns, int rows, const Vector3& size);
}  // namespace Primitives

// Shared meshes by name: the built-in primitives ("box"/"cube", "sphere", "capsule", "cylinder",
// "cone", "plane", "quad"; the round ones also as "sphere_medium", "sphere_low" and so on, with
// fewer segments for small parts) and any mesh registered at run time (composed models, terrains).
class MeshLibrary {
public:
    // Null (and one error per name) when the name is unknown.
    static std::shared_ptr<Mesh> Get(std::string_view name);
    static void Register(const std::string& name, std::shared_ptr<Mesh> mesh);
    static bool Has(std::string_view name);
};

}  // namespace hf
