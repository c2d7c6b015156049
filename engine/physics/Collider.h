#pragma once
// Colliders: the shapes the physics world and its queries see.
//
// A collider belongs to the nearest Rigidbody on its object or an ancestor (its attached
// body); all solid colliders of one body move as one rigid shape. A collider without a body
// is static: it stays where its transform is and follows the transform when that moves.
// A trigger has no collision response and reports OnTriggerEnter instead.
//
// Sizes are in the object's local units; the object's world scale applies (a sphere takes
// the largest axis, a capsule its largest cross axis for the radius).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/physics/Physics.h"

namespace hf {

class PhysicsWorld;
namespace detail {
struct ColliderRecord;
}

enum class ColliderShape { Box, Sphere, Capsule, Mesh };

class Collider : public Component {
public:
    bool isTrigger = false;

    // The body this collider moves with, or null when static.
    Rigidbody* attachedRigidbody() const;
    // World-space box around the collider.
    virtual Bounds bounds() const = 0;
    // Closest point on (or in) the collider to p; p itself when p is inside.
    virtual Vector3 ClosestPoint(const Vector3& p) const = 0;
    // Appends the collider's surface as world-space triangles (outward faces wound so that
    // (v1 - v0) x (v2 - v0) points out). Spheres and capsules are tessellated coarsely.
    virtual void AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const = 0;
    virtual ColliderShape shape() const = 0;

    // World pose of the collider's centre (the object's pose moved by the local centre).
    Vector3 worldCenter() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

protected:
    // Local centre offset, shared by the primitive shapes (meshes use their own vertices).
    virtual Vector3 localCenter() const { return {}; }

private:
    friend class PhysicsWorld;
    detail::ColliderRecord* _record = nullptr;
};

class BoxCollider : public Collider {
public:
    Vector3 center;
    Vector3 size{1, 1, 1};

    Bounds bounds() const override;
    Vector3 ClosestPoint(const Vector3& p) const override;
    void AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const override;
    ColliderShape shape() const override { return ColliderShape::Box; }
    // Half the box's size in world units (scale applied).
    Vector3 worldHalfExtents() const;

protected:
    Vector3 localCenter() const override { return center; }
};

class SphereCollider : public Collider {
public:
    Vector3 center;
    float radius = 0.5f;

    Bounds bounds() const override;
    Vector3 ClosestPoint(const Vector3& p) const override;
    void AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const override;
    ColliderShape shape() const override { return ColliderShape::Sphere; }
    float worldRadius() const;

protected:
    Vector3 localCenter() const override { return center; }
};

class CapsuleCollider : public Collider {
public:
    Vector3 center;
    float radius = 0.5f;
    float height = 2.0f;  // end to end, caps included
    int direction = 1;    // axis of the height: 0 = X, 1 = Y, 2 = Z

    Bounds bounds() const override;
    Vector3 ClosestPoint(const Vector3& p) const override;
    void AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const override;
    ColliderShape shape() const override { return ColliderShape::Capsule; }
    float worldRadius() const;
    // Distance between the two cap centres in world units (0 for a capsule that is a sphere).
    float worldSegmentLength() const;
    // The two cap centres in world space.
    void WorldSegment(Vector3& a, Vector3& b) const;

protected:
    Vector3 localCenter() const override { return center; }
};

// Triangle list in the object's local space. Faces wind so that (v1 - v0) x (v2 - v0)
// points to the front; rays hit the front only unless Physics::SetQueriesHitBackfaces(true).
struct TriangleMesh {
    std::vector<Vector3> vertices;
    std::vector<int> indices;  // three per triangle
    // Empty when the mesh is usable, else what is wrong with it.
    std::string Validate() const;
};

// Named meshes for mesh colliders in scene files. "Cube" (1 m, centred), "Quad" (1 m,
// facing -Z) and "Plane" (10 m, facing up) are built in; other modules register theirs.
class CollisionMeshes {
public:
    using Resolver = std::function<std::shared_ptr<const TriangleMesh>(std::string_view name)>;
    static void Register(std::string name, std::shared_ptr<const TriangleMesh> mesh);
    // Asked for names that are not registered (a procedural-mesh library, for instance).
    static void SetResolver(Resolver resolver);
    static std::shared_ptr<const TriangleMesh> Find(std::string_view name);
};

class MeshCollider : public Collider {
public:
    // Name of a mesh in CollisionMeshes (what scene files set); SetMesh overrides it.
    std::string sharedMesh;
    // Convex hull of the vertices instead of the triangles. A mesh on a moving (non-kinematic)
    // body is always used as its hull, since triangle soups cannot be simulated dynamically.
    bool convex = false;

    void SetMesh(std::shared_ptr<const TriangleMesh> mesh);
    // The mesh in use: the one set, else the named one; null when there is none.
    std::shared_ptr<const TriangleMesh> mesh() const;

    Bounds bounds() const override;
    Vector3 ClosestPoint(const Vector3& p) const override;
    void AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const override;
    ColliderShape shape() const override { return ColliderShape::Mesh; }

private:
    std::shared_ptr<const TriangleMesh> _mesh;
    mutable std::shared_ptr<const TriangleMesh> _resolved;
    mutable std::string _resolvedName;
};

}  // namespace hf
