// Collider components: their world-space geometry (bounds, closest points, triangles) and
// the named mesh table. The simulation side lives in PhysicsWorld.cpp.
#include "engine/physics/Collider.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "engine/physics/Rigidbody.h"
#include "engine/physics/detail/PhysicsWorld.h"

namespace hf {

namespace {

Vector3 Abs(const Vector3& v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
float MaxAbs(const Vector3& v) { return std::max(std::fabs(v.x), std::max(std::fabs(v.y), std::fabs(v.z))); }

// World box of an oriented box: each world axis gathers |R| times the half extents.
Bounds OrientedBounds(const Vector3& center, const Quaternion& r, const Vector3& half) {
    // The columns of R scaled by the half extents. Half extents (1, 2, 3) turned 90 degrees about
    // Z give (0, 1, 0), (2, 0, 0) and (0, 0, 3), which sum to (2, 1, 3). Bounds takes a full size,
    // hence the doubling.
    Vector3 ax = Abs(r * Vector3(half.x, 0, 0)), ay = Abs(r * Vector3(0, half.y, 0)), az = Abs(r * Vector3(0, 0, half.z));
    return Bounds(center, (ax + ay + az) * 2.0f);
}

// Appends triangles, turning each so that its normal points away from `inside`.
void AddOutward(std::vector<Vector3>& verts, std::vector<int>& idx, const Vector3& a, const Vector3& b,
                const Vector3& c, const Vector3& inside) {
    // The cross product is twice the triangle's area long, so the next test compares four times
    // the squared area. Legs of 0.001 give 1e-12 and pass; legs of 0.0001 give 1e-16 and are
    // dropped.
    Vector3 n = Vector3::Cross(b - a, c - a);
    if (n.sqrMagnitude() < 1e-14f) return;  // degenerate (pole of a sphere, empty cylinder)
    int base = static_cast<int>(verts.size());
    // The centroid stands for the whole face, which holds for convex shapes with `inside` in their
    // interior. Swapping b and c reverses the normal.
    bool flip = Vector3::Dot(n, (a + b + c) / 3.0f - inside) < 0;
    verts.push_back(a);
    verts.push_back(flip ? c : b);
    verts.push_back(flip ? b : c);
    // Each triangle gets three vertices of its own, and base is the size before the append, so the
    // arrays may already hold other geometry.
    idx.insert(idx.end(), {base, base + 1, base + 2});
}

// Finds which feature of the triangle p projects to: a corner, an edge or the face. The d values
// are p's offsets from each corner along ab and ac; va, vb and vc are unnormalised barycentric
// weights, and one that is not positive puts p on the outer side of the opposite edge.
Vector3 ClosestOnTriangle(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c) {
    // Ericson, Real-Time Collision Detection 5.1.5.
    Vector3 ab = b - a, ac = c - a, ap = p - a;
    float d1 = Vector3::Dot(ab, ap), d2 = Vector3::Dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return a;
    Vector3 bp = p - b;
    float d3 = Vector3::Dot(ab, bp), d4 = Vector3::Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return b;
    float vc = d1 * d4 - d3 * d2;
    // Edge ab. With a = (0,0,0), b = (4,0,0), c = (0,4,0) and p = (1,-1,0), d1 is 4 and d3 is -12,
    // so the fraction is 4/16 and the result (1,0,0).
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    Vector3 cp = p - c;
    float d5 = Vector3::Dot(ab, cp), d6 = Vector3::Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return c;
    float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    float va = d3 * d6 - d5 * d4;
    // Edge bc: d4 - d3 is p's offset from b towards c and d5 - d6 its offset from c towards b, so
    // their ratio gives the position along the edge.
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    float denom = 1.0f / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

// Anything other than 0 or 2 yields Y. The capsule methods clamp first, so there a direction of 7
// means Z and -1 means X.
Vector3 AxisOf(int direction) {
    return direction == 0 ? Vector3::right() : direction == 2 ? Vector3::forward() : Vector3::up();
}

// A capsule (a sphere when halfSegment is 0) around `axis`, as rings joined by quads.
void AppendRound(std::vector<Vector3>& verts, std::vector<int>& idx, const Vector3& center, const Quaternion& rot,
                 const Vector3& axis, float radius, float halfSegment) {
    constexpr int kSlices = 12, kCapRings = 4;
    // `axis` must be a unit vector in local space; `rot` is applied later, in `at`. The helper
    // vector changes when axis is close to Y, because a cross product with a nearly parallel
    // vector has no usable direction.
    Vector3 side = std::fabs(axis.y) < 0.9f ? Vector3::Cross(axis, Vector3::up()).normalized()
                                            : Vector3::Cross(axis, Vector3::right()).normalized();
    Vector3 fwd = Vector3::Cross(axis, side);
    struct Ring {
        float h, r;
    };
    std::vector<Ring> rings;
    // Lower cap, from pole to equator. With radius 0.5 and halfSegment 0.5 the rings run from h =
    // -1, r = 0 to h = -0.5, r = 0.5.
    for (int k = 0; k <= kCapRings; ++k) {
        float phi = Mathf::PI * 0.5f * (static_cast<float>(k) / kCapRings - 1.0f);  // -90..0 degrees
        rings.push_back({-halfSegment + radius * std::sin(phi), radius * std::cos(phi)});
    }
    // The upper cap starts with an equator ring of its own. The band between the two equators is
    // the cylinder; with halfSegment 0 it has no height and AddOutward drops its triangles.
    for (int k = 0; k <= kCapRings; ++k) {
        float phi = Mathf::PI * 0.5f * static_cast<float>(k) / kCapRings;  // 0..90 degrees
        rings.push_back({halfSegment + radius * std::sin(phi), radius * std::cos(phi)});
    }
    // Slice 12 is a full turn and lands on slice 0 again, so callers can ask for s + 1 without
    // wrapping. Points lie on the true surface, which leaves the flat faces slightly inside it.
    auto at = [&](const Ring& ring, int slice) {
        float th = 2.0f * Mathf::PI * static_cast<float>(slice) / kSlices;
        return center + rot * (axis * ring.h + side * (std::cos(th) * ring.r) + fwd * (std::sin(th) * ring.r));
    };
    // Ten rings make nine bands of 12 quads. At each pole one triangle of every quad collapses and
    // is skipped, so a capsule of radius 0.5 ends up with 192 triangles instead of 216.
    for (size_t k = 0; k + 1 < rings.size(); ++k)
        for (int s = 0; s < kSlices; ++s) {
            Vector3 a0 = at(rings[k], s), a1 = at(rings[k], s + 1), b0 = at(rings[k + 1], s), b1 = at(rings[k + 1], s + 1);
            AddOutward(verts, idx, a0, a1, b1, center);
            AddOutward(verts, idx, a0, b1, b0, center);
        }
}

// The mutex guards both the map and the resolver. Meshes are shared and const, so a pointer handed
// out stays usable after unlocking or after its entry is replaced. std::less<> permits lookup by
// string_view without building a string.
struct MeshTable {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const TriangleMesh>, std::less<>> meshes;
    CollisionMeshes::Resolver resolver;
};

std::shared_ptr<const TriangleMesh> MakeBox() {
    auto m = std::make_shared<TriangleMesh>();
    std::vector<Vector3> v;
    std::vector<int> i;
    Vector3 c[8];
    // The corner number's bits pick the signs: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is
    // (+, -, +). The face table below relies on this numbering.
    for (int k = 0; k < 8; ++k) c[k] = Vector3(k & 1 ? 0.5f : -0.5f, k & 2 ? 0.5f : -0.5f, k & 4 ? 0.5f : -0.5f);
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (auto& f : faces) {
        AddOutward(v, i, c[f[0]], c[f[1]], c[f[2]], Vector3::zero());
        AddOutward(v, i, c[f[0]], c[f[2]], c[f[3]], Vector3::zero());
    }
    m->vertices = std::move(v);
    m->indices = std::move(i);
    return m;
}

// The winding is written out by hand because a flat sheet has no inside point for AddOutward to
// turn away from. For the horizontal case (v1 - v0) x (v2 - v0) is (0, 4h², 0).
std::shared_ptr<const TriangleMesh> MakeQuad(float size, bool horizontal) {
    auto m = std::make_shared<TriangleMesh>();
    float h = size * 0.5f;
    if (horizontal) m->vertices = {{-h, 0, -h}, {-h, 0, h}, {h, 0, h}, {h, 0, -h}};  // faces +Y
    else m->vertices = {{-h, -h, 0}, {-h, h, 0}, {h, h, 0}, {h, -h, 0}};             // faces -Z
    m->indices = {0, 1, 2, 0, 2, 3};
    return m;
}

// Built on first use, which C++ makes thread-safe for a local static, and never freed, so it can
// be used during static initialisation and shutdown alike.
MeshTable& Table() {
    static MeshTable* t = [] {
        auto* table = new MeshTable();
        table->meshes["Cube"] = MakeBox();
        table->meshes["Quad"] = MakeQuad(1.0f, false);
        table->meshes["Plane"] = MakeQuad(10.0f, true);
        return table;
    }();
    return *t;
}

}  // namespace

// ---- Collider -----------------------------------------------------------------------------

Rigidbody* Collider::attachedRigidbody() const {
    // Starts at the collider's own object and climbs. A destroyed or disabled body is passed over,
    // so the collider then belongs to the next live one above. Nothing is cached; each call walks
    // the hierarchy again.
    for (const Transform* t = &transform(); t; t = t->parent())
        for (auto& c : t->gameObject().components())
            if (auto* rb = dynamic_cast<Rigidbody*>(c.get()))
                if (rb->alive() && rb->isActiveAndEnabled()) return rb;
    return nullptr;
}

Vector3 Collider::worldCenter() const { return transform().TransformPoint(localCenter()); }

void Collider::OnEnable() {
    if (PhysicsWorld* w = PhysicsWorld::Current()) w->AddCollider(this);
}

void Collider::OnDisable() {
    // Removal goes to the world named in the record rather than the current one. Without a record
    // there is nothing to remove.
    if (_record) _record->world->RemoveCollider(this);
}

void Collider::OnDestroy() {
    // Passes the instance id and does not depend on _record, which may be null by now.
    if (PhysicsWorld* w = PhysicsWorld::Existing()) w->ForgetCollider(instanceId());
}

// ---- BoxCollider --------------------------------------------------------------------------

Vector3 BoxCollider::worldHalfExtents() const {
    // Negative sizes and mirrored scales count by magnitude. The floor keeps a flat box from
    // having zero thickness: size (2, 1, 0) at scale (-1, 3, 1) gives (1, 1.5, 0.0001).
    Vector3 h = Abs(Vector3::Scale(size, transform().lossyScale())) * 0.5f;
    return Vector3::Max(h, Vector3(1e-4f, 1e-4f, 1e-4f));
}

Bounds BoxCollider::bounds() const { return OrientedBounds(worldCenter(), transform().rotation(), worldHalfExtents()); }

Vector3 BoxCollider::ClosestPoint(const Vector3& p) const {
    Quaternion r = transform().rotation();
    Vector3 c = worldCenter(), h = worldHalfExtents();
    // Only rotation and position are undone, since the half extents already contain the scale.
    // With half extents of 1, local (3, 0.5, -2) clamps to (1, 0.5, -1); a point inside is left as
    // it is.
    Vector3 local = r.Inverse() * (p - c);
    local = Vector3::Max(-h, Vector3::Min(h, local));
    return c + r * local;
}

void BoxCollider::AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const {
    Quaternion r = transform().rotation();
    Vector3 c = worldCenter(), h = worldHalfExtents();
    Vector3 p[8];
    // Same corner numbering as in MakeBox, so the same face table applies.
    for (int k = 0; k < 8; ++k)
        p[k] = c + r * Vector3(k & 1 ? h.x : -h.x, k & 2 ? h.y : -h.y, k & 4 ? h.z : -h.z);
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (auto& f : faces) {
        AddOutward(vertices, indices, p[f[0]], p[f[1]], p[f[2]], c);
        AddOutward(vertices, indices, p[f[0]], p[f[2]], p[f[3]], c);
    }
}

// ---- SphereCollider -----------------------------------------------------------------------

float SphereCollider::worldRadius() const { return std::max(1e-4f, std::fabs(radius) * MaxAbs(transform().lossyScale())); }

Bounds SphereCollider::bounds() const {
    float r = worldRadius();
    return Bounds(worldCenter(), Vector3(r, r, r) * 2.0f);
}

Vector3 SphereCollider::ClosestPoint(const Vector3& p) const {
    Vector3 c = worldCenter();
    Vector3 d = p - c;
    float r = worldRadius();
    // The inside test also covers p at the exact centre, where d has no direction to normalise;
    // the radius is at least 1e-4.
    return d.magnitude() <= r ? p : c + d.normalized() * r;
}

void SphereCollider::AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const {
    // Identity rotation: the tessellation stays aligned to the world axes however the object is
    // turned.
    AppendRound(vertices, indices, worldCenter(), Quaternion::identity(), Vector3::up(), worldRadius(), 0);
}

// ---- CapsuleCollider ----------------------------------------------------------------------

float CapsuleCollider::worldRadius() const {
    Vector3 s = Abs(transform().lossyScale());
    int d = std::clamp(direction, 0, 2);
    // Only the two axes across the height count. At scale (2, 5, 3) with direction Y, the radius
    // is multiplied by 3.
    float cross = d == 0 ? std::max(s.y, s.z) : d == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y);
    return std::max(1e-4f, std::fabs(radius) * cross);
}

float CapsuleCollider::worldSegmentLength() const {
    Vector3 s = Abs(transform().lossyScale());
    int d = std::clamp(direction, 0, 2);
    float h = std::fabs(height) * s[d];
    // Height 2 and radius 0.5 at scale (1, 3, 1) leave 6 - 1 = 5. A height below the diameter
    // gives 0, so the shape becomes a sphere that is taller than the height asked for.
    return std::max(0.0f, h - 2.0f * worldRadius());
}

void CapsuleCollider::WorldSegment(Vector3& a, Vector3& b) const {
    Vector3 axis = transform().rotation() * AxisOf(std::clamp(direction, 0, 2));
    Vector3 c = worldCenter();
    float half = worldSegmentLength() * 0.5f;
    a = c - axis * half;
    b = c + axis * half;
}

Bounds CapsuleCollider::bounds() const {
    Vector3 a, b;
    WorldSegment(a, b);
    float r = worldRadius();
    Vector3 rr(r, r, r);
    // A capsule is the hull of its two cap spheres, so the box around both spheres is exact.
    return Bounds::FromMinMax(Vector3::Min(a, b) - rr, Vector3::Max(a, b) + rr);
}

Vector3 CapsuleCollider::ClosestPoint(const Vector3& p) const {
    Vector3 a, b;
    WorldSegment(a, b);
    Vector3 ab = b - a;
    float len2 = ab.sqrMagnitude();
    // A capsule that has shrunk to a sphere has a == b; t = 0 then avoids dividing by zero.
    // Otherwise p is projected onto the segment and clamped to its ends.
    float t = len2 > 0 ? Mathf::Clamp01(Vector3::Dot(p - a, ab) / len2) : 0.0f;
    Vector3 q = a + ab * t;
    Vector3 d = p - q;
    float r = worldRadius();
    return d.magnitude() <= r ? p : q + d.normalized() * r;
}

void CapsuleCollider::AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const {
    AppendRound(vertices, indices, worldCenter(), transform().rotation(), AxisOf(std::clamp(direction, 0, 2)),
                worldRadius(), worldSegmentLength() * 0.5f);
}

// ---- meshes -------------------------------------------------------------------------------

std::string TriangleMesh::Validate() const {
    // An empty mesh passes, so callers that need triangles must check for that themselves. The
    // whole mesh is scanned on each call, including vertices that no index uses.
    if (indices.size() % 3 != 0) return "index count " + std::to_string(indices.size()) + " is not a multiple of 3";
    for (size_t i = 0; i < indices.size(); ++i)
        if (indices[i] < 0 || static_cast<size_t>(indices[i]) >= vertices.size())
            return "index " + std::to_string(indices[i]) + " at " + std::to_string(i) + " is out of range (" +
                   std::to_string(vertices.size()) + " vertices)";
    for (const Vector3& v : vertices)
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return "a vertex is not finite";
    return {};
}

void CollisionMeshes::Register(std::string name, std::shared_ptr<const TriangleMesh> mesh) {
    MeshTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    // Replaces an entry of the same name, built-in ones included. A MeshCollider that has already
    // resolved the name keeps the mesh it found.
    t.meshes[std::move(name)] = std::move(mesh);
}

void CollisionMeshes::SetResolver(Resolver resolver) {
    MeshTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.resolver = std::move(resolver);
}

std::shared_ptr<const TriangleMesh> CollisionMeshes::Find(std::string_view name) {
    MeshTable& t = Table();
    Resolver resolver;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        if (auto it = t.meshes.find(name); it != t.meshes.end()) return it->second;
        // Copied so that it can be called after the lock is released: a resolver may then call
        // Register or Find itself, which would otherwise lock the same non-recursive mutex twice.
        // Its result is not stored in the table here.
        resolver = t.resolver;
    }
    return resolver ? resolver(name) : nullptr;
}

// A null mesh hands the choice back to sharedMesh.
void MeshCollider::SetMesh(std::shared_ptr<const TriangleMesh> mesh) { _mesh = std::move(mesh); }

std::shared_ptr<const TriangleMesh> MeshCollider::mesh() const {
    if (_mesh) return _mesh;
    if (sharedMesh.empty()) return nullptr;
    // Looks the name up only when it differs from the last one tried. A failed lookup is
    // remembered too, as a null _resolved.
    if (_resolvedName != sharedMesh) {
        _resolved = CollisionMeshes::Find(sharedMesh);
        _resolvedName = sharedMesh;
    }
    return _resolved;
}

Bounds MeshCollider::bounds() const {
    auto m = mesh();
    if (!m || m->vertices.empty()) return Bounds(transform().position(), Vector3::zero());
    // Starts from the first vertex, since a box begun at the object's position would always
    // include that point, even for a mesh modelled away from its origin.
    Bounds b(transform().TransformPoint(m->vertices[0]), Vector3::zero());
    for (const Vector3& v : m->vertices) b.Encapsulate(transform().TransformPoint(v));
    return b;
}

Vector3 MeshCollider::ClosestPoint(const Vector3& p) const {
    auto m = mesh();
    // Validation comes before the loop because the loop indexes the vertices unchecked.
    if (!m || m->indices.empty() || !m->Validate().empty()) return transform().position();
    Vector3 best = p;
    float bestD = Mathf::Infinity;
    for (size_t i = 0; i + 2 < m->indices.size(); i += 3) {
        // Corners go to world space before measuring, as a non-uniform scale changes which point
        // is nearest.
        Vector3 a = transform().TransformPoint(m->vertices[static_cast<size_t>(m->indices[i])]);
        Vector3 b = transform().TransformPoint(m->vertices[static_cast<size_t>(m->indices[i + 1])]);
        Vector3 c = transform().TransformPoint(m->vertices[static_cast<size_t>(m->indices[i + 2])]);
        Vector3 q = ClosestOnTriangle(p, a, b, c);
        float d = (q - p).sqrMagnitude();
        if (d < bestD) {
            bestD = d;
            best = q;
        }
    }
    return best;
}

void MeshCollider::AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const {
    auto m = mesh();
    if (!m || !m->Validate().empty()) return;
    // Indices shift by the vertices already present: with 8 there, mesh index 2 becomes 10.
    // Vertices stay shared between triangles here, unlike in AddOutward.
    int base = static_cast<int>(vertices.size());
    for (const Vector3& v : m->vertices) vertices.push_back(transform().TransformPoint(v));
    for (int i : m->indices) indices.push_back(base + i);
}

}  // namespace hf
