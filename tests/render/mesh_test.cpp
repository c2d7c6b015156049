/*
 * Checks meshes by their numbers alone: sizes, index ranges and which way triangles are wound. The
 * facing checks share one idea, the cross product of two edges compared with a direction known to
 * be outward; for a solid that is the line from its centre to the triangle's centroid.
 * InwardTriangles does this for the closed shapes, and the other tests repeat it with their own
 * reference. The rest cover validation messages, transformed bounds and lookup by name in
 * MeshLibrary.
 */
#include <gtest/gtest.h>

#include "engine/core/World.h"

#include "engine/core/Log.h"
#include "engine/render/Mesh.h"

using namespace hf;

namespace {

// Every triangle of a convex solid must face away from its centre: a flipped one would be
// culled as a back face and leave a hole.
int InwardTriangles(const Mesh& m) {
    int bad = 0;
    const Vector3 c = m.bounds().center;
    for (size_t i = 0; i + 2 < m.triangles.size(); i += 3) {
        const Vector3& a = m.vertices[m.triangles[i]];
        const Vector3& b = m.vertices[m.triangles[i + 1]];
        const Vector3& d = m.vertices[m.triangles[i + 2]];
        Vector3 n = Vector3::Cross(b - a, d - a);
        Vector3 centroid = (a + b + d) / 3.0f;
        // Only the sign matters, since n is not unit length. Zero counts as bad, so a triangle
        // collapsed to a line or a point, whose cross product is zero, is caught along with a
        // flipped one.
        if (Vector3::Dot(n, centroid - c) <= 0) ++bad;
    }
    return bad;
}

}  // namespace

TEST(Primitives, ClosedSolidsHaveConventionalSizesValidIndicesAndOutwardFaces) {
    struct Case {
        const char* name;
        Vector3 size;
    } cases[] = {{"box", {1, 1, 1}}, {"sphere", {1, 1, 1}}, {"capsule", {1, 2, 1}}, {"cylinder", {1, 2, 1}}, {"cone", {1, 1, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = MeshLibrary::Get(c.name);
        ASSERT_TRUE(m);
        std::string why;
        EXPECT_TRUE(m->Validate(&why)) << why;
        Vector3 s = m->bounds().size();
        EXPECT_NEAR(s.x, c.size.x, 1e-3f);
        EXPECT_NEAR(s.y, c.size.y, 1e-3f);
        EXPECT_NEAR(s.z, c.size.z, 1e-3f);
        EXPECT_NEAR(m->bounds().center.magnitude(), 0.0f, 1e-4f);
        EXPECT_EQ(InwardTriangles(*m), 0);
        for (const Vector3& n : m->normals) EXPECT_NEAR(n.magnitude(), 1.0f, 1e-3f);
    }
}

TEST(Primitives, FlatShapesFaceTheirDocumentedSide) {
    auto plane = Primitives::Plane(10, 10, 4);
    auto quad = Primitives::Quad();
    struct Case {
        std::shared_ptr<Mesh> mesh;
        Vector3 facing;
    } cases[] = {{plane, Vector3::up()}, {quad, Vector3::back()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mesh->name);
        ASSERT_FALSE(c.mesh->triangles.empty());
        for (size_t i = 0; i + 2 < c.mesh->triangles.size(); i += 3) {
            const auto& v = c.mesh->vertices;
            const auto& t = c.mesh->triangles;
            // Normalized so that the dot product is the cosine of the angle to the expected side:
            // 1 means exactly facing it, and a flipped triangle would give -1.
            Vector3 n = Vector3::Cross(v[t[i + 1]] - v[t[i]], v[t[i + 2]] - v[t[i]]).normalized();
            EXPECT_NEAR(Vector3::Dot(n, c.facing), 1.0f, 1e-4f);
        }
    }
    // Four segments a side make 16 cells of two triangles, 32 in all.
    EXPECT_EQ(plane->triangleCount(), 4 * 4 * 2);
    EXPECT_NEAR(plane->bounds().size().x, 10.0f, 1e-4f);
}

TEST(Primitives, TerrainFollowsItsHeightsAndFallsBackWhenTheGridIsWrong) {
    // 3 x 2 samples over 20 x 10 metres, heights scaled by 4.
    auto t = Primitives::Terrain({0, 0.5f, 1, 0.25f, 0, 0}, 3, 2, {20, 4, 10});
    ASSERT_EQ(t->vertices.size(), 6u);
    // Samples run along x first, then z: sample 1 lies at 1 / (3 - 1) of 20, so x is 10, and its
    // height is 0.5 * 4 = 2. Sample 3 opens the second row, at z 10 with height 0.25 * 4 = 1.
    EXPECT_EQ(t->vertices[1], Vector3(10, 2, 0));
    EXPECT_EQ(t->vertices[2], Vector3(20, 4, 0));
    EXPECT_EQ(t->vertices[3], Vector3(0, 1, 10));
    EXPECT_EQ(t->triangleCount(), 4);
    for (size_t i = 0; i + 2 < t->triangles.size(); i += 3) {
        const auto& v = t->vertices;
        Vector3 n = Vector3::Cross(v[t->triangles[i + 1]] - v[t->triangles[i]], v[t->triangles[i + 2]] - v[t->triangles[i]]);
        EXPECT_GT(n.y, 0) << "terrain triangles face up";
    }

    LogCapture log;
    // Three heights cannot fill four points, so the result is a flat grid of the size asked for,
    // with a logged message, instead of a null mesh.
    auto flat = Primitives::Terrain({1, 2, 3}, 2, 2, {5, 5, 5});
    EXPECT_TRUE(log.Contains("do not fill a 2 x 2 grid"));
    EXPECT_EQ(flat->vertices.size(), 4u);
    EXPECT_NEAR(flat->bounds().size().y, 0.0f, 1e-6f);
}

TEST(Mesh, AppendThroughAMirrorKeepsFacesPointingOut) {
    Mesh model;
    auto box = Primitives::Box();
    model.Append(*box, Matrix4x4::TRS({2, 0, 0}, Quaternion::identity(), {1, 1, 1}));
    // A negative scale on one axis reverses the winding of the copied triangles, so Append has to
    // swap it back or this half would be inside out.
    model.Append(*box, Matrix4x4::TRS({-2, 0, 0}, Quaternion::identity(), {-1, 1, 1}));  // mirrored in x
    EXPECT_EQ(model.triangleCount(), 24);
    EXPECT_TRUE(model.Validate(nullptr));
    // Check each half against its own centre.
    for (int half = 0; half < 2; ++half) {
        Vector3 centre{half == 0 ? 2.0f : -2.0f, 0, 0};
        // A box is 12 triangles, or 36 indices, so the first box fills indices 0 to 35 and the
        // mirrored one 36 to 71, in the order appended.
        for (size_t i = static_cast<size_t>(half) * 36; i < static_cast<size_t>(half + 1) * 36; i += 3) {
            const auto& v = model.vertices;
            const auto& t = model.triangles;
            Vector3 n = Vector3::Cross(v[t[i + 1]] - v[t[i]], v[t[i + 2]] - v[t[i]]);
            Vector3 c = (v[t[i]] + v[t[i + 1]] + v[t[i + 2]]) / 3.0f;
            EXPECT_GT(Vector3::Dot(n, c - centre), 0);
        }
    }
    EXPECT_NEAR(model.bounds().size().x, 5.0f, 1e-4f);
}

TEST(Mesh, ValidateNamesTheFault) {
    Mesh m;
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.triangles = {0, 1, 3};
    std::string why;
    EXPECT_FALSE(m.Validate(&why));
    EXPECT_NE(why.find("index 3"), std::string::npos);
    // Both indices are in range now, so only the incomplete triangle is left to report.
    m.triangles = {0, 1};
    EXPECT_FALSE(m.Validate(&why));
    EXPECT_NE(why.find("multiple of 3"), std::string::npos);
}

TEST(Bounds, TransformedBoxStaysTightUnderRotationAndScale) {
    Bounds unit({0, 0, 0}, {1, 1, 1});
    Bounds b = TransformBounds(unit, Matrix4x4::TRS({5, 0, 0}, Quaternion::Euler(0, 45, 0), {2, 1, 1}));
    EXPECT_NEAR(b.center.x, 5.0f, 1e-5f);
    // A 2 x 1 footprint turned 45 degrees spans (2 + 1) / sqrt(2) on both x and z.
    EXPECT_NEAR(b.size().x, 3.0f / std::sqrt(2.0f), 1e-4f);
    EXPECT_NEAR(b.size().z, 3.0f / std::sqrt(2.0f), 1e-4f);
    EXPECT_NEAR(b.size().y, 1.0f, 1e-5f);
}

TEST(MeshLibrary, UnknownNamesAreReportedOnceAndRegisteredMeshesFound) {
    World world;  // an unknown name is reported once in each world
    LogCapture log;
    EXPECT_EQ(MeshLibrary::Get("tank_turret_v9"), nullptr);
    EXPECT_EQ(MeshLibrary::Get("tank_turret_v9"), nullptr);
    EXPECT_EQ(log.Count("tank_turret_v9"), 1);
    EXPECT_TRUE(MeshLibrary::Get("Cube"));  // names are not case sensitive for the primitives
    auto custom = Primitives::Cone(1, 3);
    MeshLibrary::Register("spike", custom);
    EXPECT_EQ(MeshLibrary::Get("spike"), custom);
}
