#include "engine/render/Models.h"

#include <cmath>

#include "engine/core/Math.h"
#include "engine/render/Mesh.h"

namespace hf {

namespace {

// Appends `part` placed by position, rotation (Euler degrees) and scale, tinted one colour.
void Add(Mesh& into, const std::shared_ptr<Mesh>& part, Vector3 pos, Vector3 euler, Vector3 scale, Color c) {
    Mesh tinted;
    tinted.vertices = part->vertices;
    tinted.normals = part->normals;
    tinted.uv = part->uv;
    tinted.triangles = part->triangles;
    tinted.colors.assign(part->vertices.size(), c);
    // Colours the part already has are multiplied by c instead of being replaced. Frustum parts
    // are therefore added with white, which keeps their own end colours.
    for (size_t i = 0; i < part->colors.size() && i < tinted.colors.size(); ++i) tinted.colors[i] = part->colors[i] * c;
    into.Append(tinted, Matrix4x4::TRS(pos, Quaternion::Euler(euler), scale));
}

// A box without its two end faces (the ones across x): for wire and thin rods, whose ends
// are never seen, a third fewer triangles.
std::shared_ptr<Mesh> OpenBox() {
    auto box = Primitives::Box();
    auto m = std::make_shared<Mesh>();
    m->vertices = box->vertices;
    m->normals = box->normals;
    m->uv = box->uv;
    m->colors = box->colors;
    m->triangles = box->triangles;
    constexpr size_t kCapVertices = 8, kCapIndices = 12;  // the box's first two faces: +x and -x
    // An array that is empty stays empty; erasing eight entries from it would run past its end.
    auto drop = [](auto& v) {
        if (v.size() >= kCapVertices) v.erase(v.begin(), v.begin() + kCapVertices);
    };
    drop(m->vertices);
    drop(m->normals);
    drop(m->uv);
    drop(m->colors);
    // Two faces of two triangles make the 12 indices removed. The rest still count from the old
    // start, so index 8 has to become 0; an index below 8 would wrap in the unsigned subtraction.
    m->triangles.erase(m->triangles.begin(), m->triangles.begin() + kCapIndices);
    for (auto& i : m->triangles) i -= static_cast<uint32_t>(kCapVertices);
    return m;
}

// A cone frustum (radius r0 at the base, r1 at the top) with a colour per end, open ends.
std::shared_ptr<Mesh> Frustum(float r0, float r1, float h, int seg, Color c0, Color c1) {
    auto m = std::make_shared<Mesh>();
    // Upward part of the side normal before normalizing: it makes (1, slope) perpendicular to the
    // wall direction (r1 - r0, h). With r0 1.7, r1 0.02 and h 2.6 it is about 0.65. h must not be
    // zero.
    const float slope = (r0 - r1) / h;
    // Runs to seg inclusive: the last pair repeats the first position with u = 1, so the texture
    // does not run backwards across the closing side.
    for (int i = 0; i <= seg; ++i) {
        float a = 2 * Mathf::PI * static_cast<float>(i) / static_cast<float>(seg);
        float cs = std::cos(a), sn = std::sin(a);
        Vector3 n = Vector3{cs, slope, sn}.normalized();
        m->vertices.push_back({r0 * cs, 0, r0 * sn});
        m->vertices.push_back({r1 * cs, h, r1 * sn});
        m->normals.insert(m->normals.end(), {n, n});
        m->uv.push_back({static_cast<float>(i) / static_cast<float>(seg), 0});
        m->uv.push_back({static_cast<float>(i) / static_cast<float>(seg), 1});
        m->colors.insert(m->colors.end(), {c0, c1});
    }
    for (uint32_t i = 0; i < static_cast<uint32_t>(seg); ++i) {
        uint32_t a = i * 2, b = a + 1, c = a + 2, d = a + 3;
        // Outward and clockwise seen from outside.
        m->triangles.insert(m->triangles.end(), {a, b, d, a, d, c});
    }
    m->MarkChanged();
    return m;
}

// Repeatable pseudo-random value from 0 to 1, both ends included. The cast to unsigned lets
// negative keys, which Rock can pass, wrap in a defined way. Hash(0) is exactly 0, so index 0
// takes the low end of a range.
float Hash(int i) {
    uint32_t h = static_cast<uint32_t>(i) * 2654435761u;
    h ^= h >> 15;
    return static_cast<float>(h & 0xFFFF) / 65535.0f;
}

const Color kBark{0.36f, 0.25f, 0.16f}, kNeedles{0.13f, 0.27f, 0.14f}, kNeedlesLight{0.20f, 0.36f, 0.18f};
const Color kSnow{0.93f, 0.95f, 0.98f}, kPalmBark{0.55f, 0.45f, 0.32f}, kFrond{0.22f, 0.45f, 0.17f};
const Color kSand{0.70f, 0.62f, 0.44f}, kConcrete{0.58f, 0.56f, 0.52f}, kSteel{0.38f, 0.38f, 0.40f};

std::shared_ptr<Mesh> Pine(bool snowy) {
    auto m = std::make_shared<Mesh>();
    Add(*m, Primitives::Cylinder(0.5f, 2, 6), {0, 1.0f, 0}, {}, {0.32f, 1.0f, 0.32f}, kBark);
    // Each tier starts below the tip of the one before: the first spans 1.6 to 4.2, the second 3.0
    // to 5.2, the third 4.3 to 6.2, which leaves no gap up the tree.
    const float heights[3] = {1.6f, 3.0f, 4.3f}, radii[3] = {1.7f, 1.3f, 0.85f}, tall[3] = {2.6f, 2.2f, 1.9f};
    for (int i = 0; i < 3; ++i) {
        Color base = snowy ? Color::Lerp(kNeedles, kSnow, 0.15f) : kNeedles;
        Color tip = snowy ? kSnow : kNeedlesLight;
        Add(*m, Frustum(radii[i], 0.02f, tall[i], 8, base, tip), {0, heights[i], 0}, {0, 22.0f * static_cast<float>(i), 0},
            Vector3::one(), Color::white());
    }
    m->name = snowy ? "pine_snow" : "pine";
    return m;
}

std::shared_ptr<Mesh> Palm() {
    auto m = std::make_shared<Mesh>();
    // A trunk leaning and curving in six rings.
    Vector3 p{0, 0, 0};
    float lean = 0;
    for (int i = 0; i < 6; ++i) {
        // Each section is 1.05 long but the next starts only 1.0 further on; the overlap covers
        // the wedge that opens at a bend.
        Add(*m, Frustum(0.2f - 0.015f * static_cast<float>(i), 0.19f - 0.015f * static_cast<float>(i), 1.05f, 6,
                        kPalmBark * 0.85f, kPalmBark),
            p, {0, 0, -lean}, Vector3::one(), Color::white());
        // The step has to follow the same lean the section was drawn with, so lean grows only
        // afterwards. Leans run from 0 to 22.5 degrees and leave p at the crown, about (1.16,
        // 5.83, 0).
        float rad = lean * Mathf::Deg2Rad;
        p = p + Vector3{std::sin(rad), std::cos(rad), 0} * 1.0f;
        lean += 4.5f;
    }
    // Fronds: long thin slabs drooping from the crown.
    for (int i = 0; i < 7; ++i) {
        // Seven fronds about 51 degrees apart, each turned up to 10 degrees further. The same yaw
        // sets both offset and rotation, which keeps the slab pointing away from the crown.
        float yaw = static_cast<float>(i) * 360.0f / 7.0f + 10.0f * Hash(i);
        Add(*m, Primitives::Box(), p + Quaternion::Euler(0, yaw, 0) * Vector3{0, 0, 1.2f}, {25.0f + 10.0f * Hash(i + 9), yaw, 0},
            {0.55f, 0.05f, 2.6f}, kFrond * (0.85f + 0.3f * Hash(i + 3)));
    }
    Add(*m, Primitives::Sphere(0.5f, 6, 4), p, {}, {0.5f, 0.4f, 0.5f}, Color(0.35f, 0.25f, 0.12f));
    m->name = "palm";
    return m;
}

std::shared_ptr<Mesh> Bush() {
    auto m = std::make_shared<Mesh>();
    for (int i = 0; i < 3; ++i) {
        float a = static_cast<float>(i) * 2.1f;
        Add(*m, Primitives::Sphere(0.5f, 8, 5), {0.35f * std::cos(a), 0.45f, 0.35f * std::sin(a)}, {0, 40.0f * static_cast<float>(i), 0},
            {1.2f, 0.9f, 1.1f}, kNeedlesLight * (0.8f + 0.3f * Hash(i)));
    }
    m->name = "bush";
    return m;
}

std::shared_ptr<Mesh> GrassCard() {
    // Two crossed cards; the material supplies the cutout blades ("grass_blades").
    auto m = std::make_shared<Mesh>();
    for (int i = 0; i < 2; ++i) {
        auto q = Primitives::Quad(0.8f, 0.45f);
        Add(*m, q, {0, 0.22f, 0}, {0, 90.0f * static_cast<float>(i) + 45.0f, 0}, Vector3::one(), Color::white());
    }
    // Normals straight up, so cards shade like the ground they stand on.
    for (Vector3& n : m->normals) n = Vector3::up();
    m->name = "grass_card";
    return m;
}

std::shared_ptr<Mesh> Rock() {
    auto m = std::make_shared<Mesh>();
    Add(*m, Primitives::Sphere(0.5f, 9, 6), {0, 0.25f, 0}, {}, {1.4f, 0.8f, 1.1f}, Color(0.52f, 0.50f, 0.47f));
    // Knock the sphere out of round: push each vertex in or out by a hash of its direction.
    for (size_t i = 0; i < m->vertices.size(); ++i) {
        Vector3& v = m->vertices[i];
        Vector3 d = (v - Vector3{0, 0.25f, 0});
        // The key comes from the cell, a seventh of a unit wide, that the vertex falls in, so
        // vertices in the same cell get the same push and shade. k lies between 0.8 and 1.15.
        int key = static_cast<int>(std::floor(d.x * 7) * 131 + std::floor(d.y * 7) * 17 + std::floor(d.z * 7));
        float k = 0.8f + 0.35f * Hash(key);
        v = Vector3{0, 0.25f, 0} + d * k;
        if (v.y < 0) v.y = 0;
        m->colors[i] = m->colors[i] * (0.85f + 0.25f * Hash(key + 5));
    }
    // The normals still describe the smooth ellipsoid, so they are rebuilt from the moved
    // vertices; MarkChanged then updates the bounds for the new shape.
    m->RecalculateNormals();
    m->MarkChanged();
    m->name = "rock";
    return m;
}

std::shared_ptr<Mesh> Sandbags() {
    // Two courses of bags, staggered, 2.4 m long.
    auto m = std::make_shared<Mesh>();
    auto bag = Primitives::Sphere(0.5f, 8, 5);
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 4 - row; ++i) {
            // The lower course sits at -0.9, -0.3, 0.3 and 0.9, the upper at -0.6, 0 and 0.6, over
            // the joints. Bags are 0.62 long at a 0.6 spacing, so neighbours overlap slightly.
            float x = -0.9f + 0.6f * static_cast<float>(i) + 0.3f * static_cast<float>(row);
            Add(*m, bag, {x, 0.14f + 0.24f * static_cast<float>(row), 0}, {0, 6.0f * (Hash(i + row * 7) - 0.5f), 0},
                {0.62f, 0.3f, 0.42f}, kSand * (0.9f + 0.15f * Hash(i * 3 + row)));
        }
    m->name = "sandbags";
    return m;
}

std::shared_ptr<Mesh> BarbedWire() {
    // Two pickets with a coil between them, 3 m long.
    auto m = std::make_shared<Mesh>();
    auto box = Primitives::Box();
    Add(*m, box, {-1.5f, 0.5f, 0}, {}, {0.06f, 1.0f, 0.06f}, kBark);
    Add(*m, box, {1.5f, 0.5f, 0}, {}, {0.06f, 1.0f, 0.06f}, kBark);
    const int steps = 40;
    auto rod = OpenBox();
    for (int i = 0; i < steps; ++i) {
        // Seven turns over 40 steps, 63 degrees a step. t stops at 0.975, so the last rod sits at
        // x = 1.425, just short of the picket.
        float t = static_cast<float>(i) / steps, a = t * 2 * Mathf::PI * 7.0f;
        Vector3 p{-1.5f + 3.0f * t, 0.45f + 0.4f * std::sin(a), 0.4f * std::cos(a)};
        Add(*m, rod, p, {0, 0, std::sin(a) * 60.0f}, {0.14f, 0.018f, 0.018f}, kSteel);
    }
    m->name = "barbed_wire";
    return m;
}

std::shared_ptr<Mesh> Crate() {
    auto m = std::make_shared<Mesh>();
    auto box = Primitives::Box();
    const Color wood{0.55f, 0.40f, 0.22f}, frame{0.40f, 0.28f, 0.15f};
    Add(*m, box, {0, 0.5f, 0}, {}, Vector3::one(), wood);
    // Battens along the edges of the four side faces.
    for (int s = -1; s <= 1; s += 2) {
        Add(*m, box, {0.5f * static_cast<float>(s), 0.5f, 0}, {}, {0.04f, 1.02f, 1.04f}, frame);
        Add(*m, box, {0, 0.5f, 0.5f * static_cast<float>(s)}, {}, {1.04f, 0.12f, 0.04f}, frame);
        Add(*m, box, {0, 0.5f, 0.5f * static_cast<float>(s)}, {0, 0, 45}, {1.3f, 0.1f, 0.04f}, frame);
    }
    m->name = "crate";
    return m;
}

std::shared_ptr<Mesh> RuinedWall() {
    // Blocks of a broken wall 6 m long, jagged along the top, a few blocks fallen in front.
    auto m = std::make_shared<Mesh>();
    auto box = Primitives::Box();
    for (int i = 0; i < 8; ++i) {
        // Heights run from 0.6 to 2.8; centring each block at half its height stands it on y = 0.
        // Blocks are 0.76 wide at a 0.75 spacing, so no crack shows between them.
        float h = 0.6f + 2.2f * Hash(i * 11 + 1);
        Add(*m, box, {-2.625f + 0.75f * static_cast<float>(i), h * 0.5f, 0}, {}, {0.76f, h, 0.5f},
            kConcrete * (0.85f + 0.2f * Hash(i + 4)));
    }
    for (int i = 0; i < 4; ++i)
        Add(*m, box, {-2.0f + 1.4f * static_cast<float>(i), 0.18f, 0.9f + 0.4f * Hash(i + 20)}, {8.0f * Hash(i), 50.0f * Hash(i + 2), 12.0f * Hash(i + 5)},
            {0.5f, 0.36f, 0.4f}, kConcrete * 0.8f);
    m->name = "ruined_wall";
    return m;
}

std::shared_ptr<Mesh> Lighthouse() {
    auto m = std::make_shared<Mesh>();
    const Color white{0.92f, 0.92f, 0.9f}, red{0.72f, 0.12f, 0.1f};
    // A tapering tower in four bands, red and white.
    for (int i = 0; i < 4; ++i) {
        // r0 of each band equals r1 of the one below, so the tower narrows without a step from 3.0
        // at the ground to 1.2 at y = 16.
        float y = 4.0f * static_cast<float>(i), r0 = 3.0f - 0.45f * static_cast<float>(i), r1 = r0 - 0.45f;
        Color c = i % 2 ? red : white;
        Add(*m, Frustum(r0, r1, 4.0f, 16, c, c), {0, y, 0}, {}, Vector3::one(), Color::white());
    }
    // The stock cylinder is 2 tall, so a y scale of 0.2 means a height of 0.4. Gallery, lamp room
    // and roof stack at 16.0, 16.4 and 18.4; changing one height means moving the parts above it.
    Add(*m, Primitives::Cylinder(0.5f, 2, 16), {0, 16.2f, 0}, {}, {4.0f, 0.2f, 4.0f}, kSteel);   // gallery
    Add(*m, Primitives::Cylinder(0.5f, 2, 12), {0, 17.4f, 0}, {}, {2.2f, 1.0f, 2.2f}, Color(1.0f, 0.92f, 0.6f));  // lamp room
    Add(*m, Frustum(1.25f, 0.1f, 1.4f, 12, red, red), {0, 18.4f, 0}, {}, Vector3::one(), Color::white());  // roof
    Add(*m, Primitives::Cylinder(0.5f, 2, 12), {0, 0.4f, 0}, {}, {7.0f, 0.4f, 7.0f}, kConcrete);  // footing
    m->name = "lighthouse";
    return m;
}

std::shared_ptr<Mesh> Helmet() {
    auto m = std::make_shared<Mesh>();
    auto s = Primitives::Sphere(0.5f, 12, 8);
    // Keep the upper half of the sphere.
    Add(*m, s, {0, 0, 0}, {}, {0.3f, 0.24f, 0.34f}, Color::white());
    // Lower vertices are pressed flat onto y = 0; no triangle is removed. This must come before
    // the brim is added, or the brim's underside would be flattened too.
    for (Vector3& v : m->vertices) v.y = std::max(v.y, 0.0f);
    Add(*m, Primitives::Cylinder(0.5f, 2, 12), {0, 0.0f, 0}, {}, {0.36f, 0.01f, 0.40f}, Color(0.9f, 0.9f, 0.9f));  // brim
    m->name = "helmet";
    return m;
}

std::shared_ptr<Mesh> Pack() {
    auto m = std::make_shared<Mesh>();
    Add(*m, Primitives::Box(), {0, 0.22f, 0}, {}, {0.36f, 0.44f, 0.18f}, Color::white());
    Add(*m, Primitives::Box(), {0, 0.14f, 0.11f}, {}, {0.28f, 0.2f, 0.06f}, Color(0.9f, 0.9f, 0.9f));  // pocket
    // Turning 90 degrees about z lays the cylinder along x, 0.4 long and 0.12 thick, resting on
    // the body's top at 0.44.
    Add(*m, Primitives::Cylinder(0.5f, 2, 8), {0, 0.5f, 0}, {0, 0, 90}, {0.12f, 0.2f, 0.12f}, Color(0.8f, 0.8f, 0.75f));  // bedroll
    m->name = "pack";
    return m;
}

std::shared_ptr<Mesh> VehiclePanels() {
    // A unit box with raised panels, hatches and a grille on its faces; scaled by the template
    // to a hull or a cab, it reads as plated rather than a plain block.
    auto m = std::make_shared<Mesh>();
    auto box = Primitives::Box();
    Add(*m, box, {}, {}, Vector3::one(), Color::white());
    const Color panel{0.88f, 0.88f, 0.86f}, dark{0.55f, 0.55f, 0.55f};
    for (int s = -1; s <= 1; s += 2) {
        float fs = static_cast<float>(s);
        // Panels sink 0.005 into the box and stand 0.015 out of it, so the surfaces never coincide
        // and flicker.
        Add(*m, box, {0.505f * fs, 0.05f, -0.22f}, {}, {0.02f, 0.5f, 0.38f}, panel);
        Add(*m, box, {0.505f * fs, 0.05f, 0.22f}, {}, {0.02f, 0.5f, 0.38f}, panel);
        Add(*m, box, {0.51f * fs, -0.32f, 0}, {}, {0.02f, 0.06f, 0.96f}, dark);  // skirt line
    }
    Add(*m, box, {0, 0.505f, -0.1f}, {}, {0.5f, 0.02f, 0.4f}, panel);  // roof hatch
    for (int i = 0; i < 5; ++i)                                        // grille slats at the front
        Add(*m, box, {-0.3f + 0.15f * static_cast<float>(i), 0.0f, 0.505f}, {}, {0.06f, 0.4f, 0.02f}, dark);
    m->name = "vehicle_panels";
    return m;
}


// ---- Soldier body parts ------------------------------------------------------------------
// Each part fills the unit shape of the primitive it replaces (a unit box for the torso and
// pelvis, a radius 0.5 / height 2 capsule for limbs), so the template's scale and the collider
// sized from it stay as they were. Vertex colours are shades of white: the template's material
// colour dyes the uniform, so one mesh serves every faction.
const Color kWebbing{0.55f, 0.55f, 0.50f}, kPouch{0.80f, 0.78f, 0.70f}, kBoot{0.30f, 0.27f, 0.24f};

std::shared_ptr<Mesh> SoldierTorso() {
    auto m = std::make_shared<Mesh>();
    auto box = Primitives::Box();
    // Chest narrower at the waist than at the shoulders: two stacked blocks.
    Add(*m, box, {0, 0.18f, 0}, {}, {0.96f, 0.64f, 0.9f}, Color::white());
    Add(*m, box, {0, -0.3f, 0}, {}, {0.84f, 0.4f, 0.82f}, Color(0.94f, 0.94f, 0.94f));
    // Rounded shoulders.
    for (int s = -1; s <= 1; s += 2)
        Add(*m, Primitives::Sphere(0.5f, 6, 3), {0.4f * static_cast<float>(s), 0.36f, 0}, {}, {0.34f, 0.34f, 0.8f}, Color::white());
    // Webbing: shoulder straps front and back, a belt.
    for (int s = -1; s <= 1; s += 2) {
        float fs = static_cast<float>(s);
        Add(*m, box, {0.24f * fs, 0.12f, 0.46f}, {}, {0.12f, 0.76f, 0.04f}, kWebbing);
        Add(*m, box, {0.24f * fs, 0.12f, -0.46f}, {}, {0.12f, 0.76f, 0.04f}, kWebbing);
    }
    Add(*m, box, {0, -0.44f, 0}, {}, {0.9f, 0.12f, 0.88f}, kWebbing);
    // Magazine pouches across the front, a radio pouch on the back.
    for (int i = -1; i <= 1; ++i)
        Add(*m, box, {0.25f * static_cast<float>(i), -0.18f, 0.48f}, {}, {0.2f, 0.24f, 0.1f}, kPouch);
    Add(*m, box, {0, -0.05f, -0.5f}, {}, {0.34f, 0.4f, 0.1f}, kPouch);
    // Collar.
    Add(*m, Primitives::Cylinder(0.5f, 2, 8), {0, 0.52f, 0}, {}, {0.36f, 0.04f, 0.5f}, Color(0.85f, 0.85f, 0.85f));
    m->name = "soldier_torso";
    return m;
}

std::shared_ptr<Mesh> SoldierPelvis() {
    auto m = std::make_shared<Mesh>();
    auto box = Primitives::Box();
    Add(*m, box, {0, -0.05f, 0}, {}, {1.0f, 0.9f, 0.95f}, Color::white());
    Add(*m, box, {0, 0.38f, 0}, {}, {1.02f, 0.26f, 0.98f}, kWebbing);            // belt
    Add(*m, box, {0, 0.38f, 0.5f}, {}, {0.16f, 0.2f, 0.04f}, Color(0.9f, 0.85f, 0.6f));  // buckle
    for (int s = -1; s <= 1; s += 2)                                              // hip pouches
        Add(*m, box, {0.52f * static_cast<float>(s), 0.05f, 0.1f}, {}, {0.1f, 0.5f, 0.4f}, kPouch);
    m->name = "soldier_pelvis";
    return m;
}

// A limb tapering from `top` to `bottom` radius (fractions of the unit capsule's 0.5) over
// `from`..1 in capsule units; what lies below `from` is the hand or boot. Only the elbow and
// knee get a rounded cap: shoulders and hips sit inside the torso and pelvis.
void LimbSegment(Mesh& m, float top, float bottom, float from, bool joint) {
    float h = 1.0f - from;
    Add(m, Frustum(0.5f * bottom, 0.5f * top, h, 8, Color::white(), Color::white()), {0, from, 0}, {}, Vector3::one(), Color::white());
    if (joint) Add(m, Primitives::Sphere(0.5f, 6, 4), {0, 1.0f - 0.3f * top, 0}, {}, {top, 0.6f * top, top}, Color::white());
}

std::shared_ptr<Mesh> SoldierUpperLimb(bool leg) {
    auto m = std::make_shared<Mesh>();
    LimbSegment(*m, 1.0f, leg ? 0.8f : 0.85f, -1.0f, false);
    if (leg)  // cargo pocket on the outer thigh
        Add(*m, Primitives::Box(), {0, -0.1f, 0.1f}, {}, {1.02f, 0.55f, 0.6f}, kPouch);
    m->name = leg ? "soldier_thigh" : "soldier_upper_arm";
    return m;
}

std::shared_ptr<Mesh> SoldierForearm() {
    auto m = std::make_shared<Mesh>();
    LimbSegment(*m, 0.9f, 0.75f, -0.45f, true);
    Add(*m, Primitives::Box(), {0, -0.5f, 0}, {}, {0.9f, 0.22f, 0.9f}, kWebbing);  // rolled cuff
    // A gloved hand.
    Add(*m, Primitives::Box(), {0, -0.82f, 0.05f}, {}, {0.7f, 0.5f, 0.95f}, kBoot);
    m->name = "soldier_forearm";
    return m;
}

std::shared_ptr<Mesh> SoldierShin() {
    auto m = std::make_shared<Mesh>();
    LimbSegment(*m, 0.85f, 0.75f, -0.45f, true);
    // Boot: an upper round the ankle, a foot pointing forward, a sole.
    Add(*m, Primitives::Cylinder(0.5f, 2, 8), {0, -0.62f, 0}, {}, {0.86f, 0.2f, 0.86f}, kBoot);
    Add(*m, Primitives::Box(), {0, -0.9f, 0.28f}, {}, {0.86f, 0.22f, 1.55f}, kBoot);
    Add(*m, Primitives::Box(), {0, -1.0f, 0.28f}, {}, {0.92f, 0.06f, 1.62f}, Color(0.6f, 0.55f, 0.5f) * kBoot);
    m->name = "soldier_shin";
    return m;
}

std::shared_ptr<Mesh> SoldierHelmet() {
    // A rounded shell with a flared brim and a cloth band; sits over the head sphere.
    auto m = std::make_shared<Mesh>();
    Add(*m, Primitives::Sphere(0.5f, 10, 4), {0, 0, 0}, {}, {0.31f, 0.26f, 0.34f}, Color::white());
    for (Vector3& v : m->vertices) v.y = std::max(v.y, -0.01f);
    Add(*m, Frustum(0.205f, 0.16f, 0.035f, 10, Color(0.85f, 0.85f, 0.85f), Color::white()), {0, -0.03f, 0.005f}, {}, {1.0f, 1.0f, 1.08f},
        Color::white());
    Add(*m, Primitives::Cylinder(0.5f, 2, 10), {0, 0.035f, 0}, {}, {0.316f, 0.02f, 0.346f}, kWebbing);  // band
    m->name = "soldier_helmet";
    return m;
}

// An assault rifle in the soldier's hands, in metres, its muzzle towards +z, the pistol grip
// at the origin. Baked colours: the template tints it (white leaves them as they are).
std::shared_ptr<Mesh> RifleHeld() {
    auto m = std::make_shared<Mesh>();
    auto box = Primitives::Box();
    const Color metal{0.16f, 0.16f, 0.17f}, furniture{0.30f, 0.24f, 0.17f}, dark{0.08f, 0.08f, 0.08f};
    Add(*m, box, {0, 0.05f, 0.08f}, {}, {0.05f, 0.07f, 0.34f}, metal);                        // receiver
    Add(*m, box, {0, 0.04f, 0.34f}, {}, {0.055f, 0.06f, 0.2f}, furniture);                    // handguard
    Add(*m, Primitives::Cylinder(0.5f, 2, 6), {0, 0.055f, 0.54f}, {90, 0, 0}, {0.018f, 0.11f, 0.018f}, dark);  // barrel
    Add(*m, box, {0, -0.005f, -0.22f}, {8, 0, 0}, {0.045f, 0.09f, 0.26f}, furniture);         // stock
    Add(*m, box, {0, -0.06f, 0.13f}, {14, 0, 0}, {0.035f, 0.15f, 0.06f}, dark);               // magazine
    Add(*m, box, {0, -0.04f, -0.02f}, {-20, 0, 0}, {0.035f, 0.09f, 0.04f}, dark);             // grip
    Add(*m, box, {0, 0.1f, 0.06f}, {}, {0.03f, 0.04f, 0.1f}, dark);                           // optic
    m->name = "rifle_held";
    return m;
}

// ---- First-person and Armory weapons ------------------------------------------------------
// In metres, muzzle towards +z, the receiver's centre at the origin; baked colours (the
// template's white leaves them). Each rifle differs where a player looks first: barrel
// length, stock, magazine and optic.
struct GunShape {
    float receiver, barrel;  // lengths
    int stock;               // 0 solid, 1 skeleton, 2 thumbhole
    int magazine;            // 0 curved, 1 short box, 2 drum
    int optic;               // 0 red dot, 1 long scope, 2 carry handle
    bool bipod;
    Color furniture;
};

std::shared_ptr<Mesh> Gun(const GunShape& g, const char* name) {
    auto m = std::make_shared<Mesh>();
    auto box = Primitives::Box();
    auto cyl = Primitives::Cylinder(0.5f, 2, 10);
    const Color metal{0.24f, 0.24f, 0.25f}, dark{0.1f, 0.1f, 0.105f}, glass{0.15f, 0.3f, 0.38f};
    const float r = g.receiver;
    // Receiver: lower and upper halves, a bevelled top rail with cross slots.
    Add(*m, box, {0, -0.01f, 0}, {}, {0.065f, 0.06f, r}, metal);
    Add(*m, box, {0, 0.035f, 0.01f}, {}, {0.058f, 0.035f, r * 0.95f}, metal * 1.15f);
    Add(*m, box, {0, 0.057f, 0.02f}, {}, {0.03f, 0.012f, r * 0.85f}, dark);
    for (int i = 0; i < 5; ++i) Add(*m, box, {0, 0.064f, -0.1f * r + 0.07f * r * static_cast<float>(i)}, {}, {0.032f, 0.004f, 0.012f}, metal);
    Add(*m, box, {0.034f, 0.02f, 0.05f}, {}, {0.006f, 0.025f, 0.09f}, dark);  // ejection port
    // Handguard: a rounded tube with vent slots, then the barrel and a muzzle brake.
    const float front = r * 0.5f, hg = 0.26f;
    Add(*m, cyl, {0, 0.02f, front + hg * 0.5f}, {90, 0, 0}, {0.062f, hg * 0.5f, 0.066f}, g.furniture);
    for (int i = 0; i < 4; ++i)
        for (int sd = -1; sd <= 1; sd += 2)
            Add(*m, box, {0.031f * static_cast<float>(sd), 0.025f, front + 0.05f + 0.05f * static_cast<float>(i)}, {}, {0.004f, 0.012f, 0.03f}, dark);
    Add(*m, cyl, {0, 0.025f, front + hg + g.barrel * 0.5f}, {90, 0, 0}, {0.022f, g.barrel * 0.5f, 0.022f}, dark);
    Add(*m, cyl, {0, 0.025f, front + hg + g.barrel + 0.025f}, {90, 0, 0}, {0.032f, 0.025f, 0.032f}, metal);
    Add(*m, box, {0, 0.06f, front + hg - 0.01f}, {}, {0.012f, 0.04f, 0.012f}, dark);  // front post
    // Pistol grip, trigger guard.
    Add(*m, box, {0, -0.085f, -0.09f * r / 0.42f}, {-18, 0, 0}, {0.038f, 0.11f, 0.05f}, g.furniture * 0.8f);
    Add(*m, box, {0, -0.05f, -0.02f}, {}, {0.012f, 0.008f, 0.07f}, dark);
    // Magazine.
    if (g.magazine == 0) {
        Add(*m, box, {0, -0.085f, 0.07f}, {8, 0, 0}, {0.04f, 0.1f, 0.075f}, dark);
        Add(*m, box, {0, -0.165f, 0.09f}, {22, 0, 0}, {0.04f, 0.08f, 0.07f}, dark);
    } else if (g.magazine == 1) {
        Add(*m, box, {0, -0.075f, 0.07f}, {4, 0, 0}, {0.04f, 0.09f, 0.07f}, dark);
    } else {
        Add(*m, cyl, {0, -0.12f, 0.06f}, {0, 0, 90}, {0.15f, 0.03f, 0.15f}, dark);
        Add(*m, box, {0, -0.06f, 0.06f}, {}, {0.04f, 0.04f, 0.06f}, dark);
    }
    // Stock.
    const float back = -r * 0.5f;
    if (g.stock == 0) {
        Add(*m, box, {0, -0.01f, back - 0.05f}, {}, {0.04f, 0.05f, 0.1f}, g.furniture * 0.8f);
        Add(*m, box, {0, -0.025f, back - 0.17f}, {6, 0, 0}, {0.045f, 0.1f, 0.16f}, g.furniture);
        Add(*m, box, {0, -0.03f, back - 0.255f}, {6, 0, 0}, {0.05f, 0.12f, 0.02f}, dark);  // butt pad
    } else if (g.stock == 1) {
        Add(*m, box, {0, 0.0f, back - 0.13f}, {}, {0.02f, 0.02f, 0.26f}, metal);
        Add(*m, box, {0, -0.05f, back - 0.13f}, {-10, 0, 0}, {0.02f, 0.02f, 0.26f}, metal);
        Add(*m, box, {0, -0.03f, back - 0.26f}, {}, {0.04f, 0.11f, 0.025f}, dark);
    } else {
        Add(*m, box, {0, 0.0f, back - 0.2f}, {}, {0.045f, 0.035f, 0.4f}, g.furniture);
        Add(*m, box, {0, -0.07f, back - 0.22f}, {-8, 0, 0}, {0.045f, 0.04f, 0.3f}, g.furniture);
        Add(*m, box, {0, -0.035f, back - 0.39f}, {}, {0.05f, 0.12f, 0.04f}, g.furniture * 0.7f);
        Add(*m, box, {0, 0.03f, back - 0.2f}, {}, {0.03f, 0.03f, 0.14f}, g.furniture * 1.1f);  // cheek rest
    }
    // Optic.
    if (g.optic == 0) {
        Add(*m, box, {0, 0.075f, 0.0f}, {}, {0.03f, 0.02f, 0.05f}, dark);
        Add(*m, cyl, {0, 0.1f, 0.0f}, {90, 0, 0}, {0.036f, 0.03f, 0.036f}, dark);
        Add(*m, cyl, {0, 0.1f, 0.032f}, {90, 0, 0}, {0.028f, 0.003f, 0.028f}, glass);
    } else if (g.optic == 1) {
        for (int i = -1; i <= 1; i += 2) Add(*m, box, {0, 0.08f, 0.07f * static_cast<float>(i)}, {}, {0.025f, 0.03f, 0.02f}, dark);
        Add(*m, cyl, {0, 0.11f, 0}, {90, 0, 0}, {0.038f, 0.12f, 0.038f}, dark);
        Add(*m, cyl, {0, 0.11f, 0.15f}, {90, 0, 0}, {0.052f, 0.04f, 0.052f}, dark);
        Add(*m, cyl, {0, 0.11f, -0.14f}, {90, 0, 0}, {0.046f, 0.03f, 0.046f}, dark);
        Add(*m, cyl, {0, 0.11f, 0.192f}, {90, 0, 0}, {0.044f, 0.003f, 0.044f}, glass);
        Add(*m, cyl, {0, 0.145f, 0.0f}, {}, {0.02f, 0.012f, 0.02f}, metal);  // turret
    } else {
        Add(*m, box, {0, 0.09f, 0.0f}, {}, {0.022f, 0.05f, 0.2f}, metal);
        for (int i = -1; i <= 1; i += 2) Add(*m, box, {0, 0.075f, 0.09f * static_cast<float>(i)}, {}, {0.024f, 0.03f, 0.02f}, metal);
    }
    if (g.bipod)
        for (int sd = -1; sd <= 1; sd += 2)
            Add(*m, box, {0.03f * static_cast<float>(sd), -0.06f, front + hg - 0.03f}, {-25, 0, 12.0f * static_cast<float>(sd)}, {0.012f, 0.16f, 0.012f}, dark);
    m->name = name;
    return m;
}

// A shoulder-fired tube: the tube with reinforcing bands, a flared mouth, grip and trigger
// housing, a shoulder pad and a sight. `heavy` is longer and fatter with a boxed optic.
std::shared_ptr<Mesh> LauncherModel(bool heavy) {
    auto m = std::make_shared<Mesh>();
    auto box = Primitives::Box();
    auto cyl = Primitives::Cylinder(0.5f, 2, 12);
    const float rad = heavy ? 0.065f : 0.05f, len = heavy ? 1.2f : 1.0f;
    const Color tube = heavy ? Color(0.26f, 0.28f, 0.30f) : Color(0.32f, 0.36f, 0.22f), dark{0.08f, 0.08f, 0.08f};
    Add(*m, cyl, {0, 0, 0.05f}, {90, 0, 0}, {rad * 2, len * 0.5f, rad * 2}, tube);
    for (float z : {-0.35f, 0.05f, 0.4f}) Add(*m, cyl, {0, 0, z * len}, {90, 0, 0}, {rad * 2.25f, 0.02f, rad * 2.25f}, tube * 0.7f);
    Add(*m, Frustum(rad * 1.1f, rad * 1.45f, 0.08f, 12, dark, dark), {0, 0, 0.05f + len * 0.5f}, {90, 0, 0}, Vector3::one(), Color::white());
    Add(*m, Frustum(rad * 1.3f, rad * 1.05f, 0.06f, 12, dark, dark), {0, 0, 0.05f - len * 0.5f - 0.06f}, {90, 0, 0}, Vector3::one(), Color::white());
    Add(*m, box, {0, -rad - 0.03f, 0.05f}, {}, {0.05f, 0.06f, 0.16f}, dark);              // trigger housing
    Add(*m, box, {0, -rad - 0.1f, 0.02f}, {-12, 0, 0}, {0.04f, 0.12f, 0.05f}, dark);       // grip
    Add(*m, box, {0, -rad - 0.08f, 0.22f}, {10, 0, 0}, {0.035f, 0.1f, 0.04f}, dark);       // fore grip
    Add(*m, box, {0, -rad - 0.01f, -0.2f}, {}, {0.09f, 0.04f, 0.24f}, Color(0.18f, 0.17f, 0.15f));  // shoulder pad
    if (heavy) {
        Add(*m, box, {-rad - 0.06f, 0.03f, 0.15f}, {}, {0.06f, 0.09f, 0.16f}, dark);
        Add(*m, cyl, {-rad - 0.06f, 0.04f, 0.235f}, {90, 0, 0}, {0.045f, 0.005f, 0.045f}, Color(0.15f, 0.3f, 0.38f));
        Add(*m, box, {-rad - 0.02f, 0.03f, 0.15f}, {}, {0.03f, 0.03f, 0.06f}, dark);
    } else {
        Add(*m, box, {0, rad + 0.03f, 0.12f}, {}, {0.012f, 0.06f, 0.012f}, dark);  // flip-up sight
        Add(*m, box, {0, rad + 0.025f, -0.1f}, {}, {0.03f, 0.05f, 0.012f}, dark);
    }
    m->name = heavy ? "launcher_heavy" : "launcher_light";
    return m;
}

// ---- The zombie mode's walkers ---------------------------------------------------------------
// Torn civilian clothes over grey-green skin, in absolute colours (the template leaves white).
const Color kZombieSkin{0.58f, 0.64f, 0.52f}, kZombieShirt{0.42f, 0.44f, 0.48f}, kZombieRot{0.30f, 0.16f, 0.14f};

std::shared_ptr<Mesh> ZombieTorso() {
    // A unit box like the soldier's torso: a shirt hanging in strips, skin through the tears.
    auto m = std::make_shared<Mesh>();
    auto box = Primitives::Box();
    Add(*m, box, {0, 0.0f, 0}, {}, {0.88f, 0.96f, 0.84f}, kZombieSkin);
    Add(*m, box, {0, 0.2f, 0}, {}, {0.94f, 0.6f, 0.9f}, kZombieShirt);
    for (int i = 0; i < 5; ++i) {  // ragged hem
        float x = -0.36f + 0.18f * static_cast<float>(i);
        float drop = 0.18f + 0.14f * Hash(i + 40);
        Add(*m, box, {x, -0.1f - drop * 0.5f, 0.0f}, {0, 0, 8.0f * (Hash(i + 50) - 0.5f)}, {0.17f, drop, 0.91f},
            kZombieShirt * (0.8f + 0.25f * Hash(i + 60)));
    }
    Add(*m, box, {0.18f, 0.25f, 0.455f}, {0, 0, 25}, {0.22f, 0.1f, 0.02f}, kZombieRot);  // a wound across the chest
    for (int s = -1; s <= 1; s += 2)
        Add(*m, Primitives::Sphere(0.5f, 6, 3), {0.4f * static_cast<float>(s), 0.36f, 0}, {}, {0.34f, 0.34f, 0.8f}, kZombieShirt);
    m->name = "zombie_torso";
    return m;
}

std::shared_ptr<Mesh> ZombieHead() {
    // A unit sphere's size: a bald, sunken head with dark eye sockets and a slack jaw.
    auto m = std::make_shared<Mesh>();
    Add(*m, Primitives::Sphere(0.5f, 10, 7), {0, 0.04f, -0.02f}, {}, {0.92f, 0.92f, 0.96f}, kZombieSkin);
    Add(*m, Primitives::Box(), {0, -0.3f, 0.12f}, {12, 0, 0}, {0.56f, 0.3f, 0.6f}, kZombieSkin * 0.9f);  // jaw
    for (int s = -1; s <= 1; s += 2)
        Add(*m, Primitives::Box(), {0.17f * static_cast<float>(s), 0.06f, 0.41f}, {}, {0.16f, 0.1f, 0.06f}, Color(0.08f, 0.06f, 0.05f));
    Add(*m, Primitives::Box(), {0, -0.26f, 0.4f}, {}, {0.26f, 0.06f, 0.06f}, kZombieRot);  // mouth
    m->name = "zombie_head";
    return m;
}

std::shared_ptr<Mesh> ZombieArm(bool fore) {
    // Capsule-sized: a torn sleeve on the upper arm; a bare forearm and clawed hand below it.
    auto m = std::make_shared<Mesh>();
    if (!fore) {
        Add(*m, Frustum(0.4f, 0.5f, 2.0f, 8, kZombieShirt, kZombieShirt), {0, -1.0f, 0}, {}, Vector3::one(), Color::white());
    } else {
        Add(*m, Frustum(0.34f, 0.42f, 1.5f, 8, kZombieSkin, kZombieSkin), {0, -0.5f, 0}, {}, Vector3::one(), Color::white());
        Add(*m, Primitives::Sphere(0.5f, 6, 4), {0, 0.75f, 0}, {}, {0.9f, 0.5f, 0.9f}, kZombieSkin);
        Add(*m, Primitives::Box(), {0, -0.75f, 0.05f}, {10, 0, 0}, {0.7f, 0.5f, 0.9f}, kZombieSkin * 0.85f);
    }
    m->name = fore ? "zombie_forearm" : "zombie_upper_arm";
    return m;
}
}  // namespace

namespace Models {

std::shared_ptr<Mesh> Make(std::string_view name) {
    if (name == "pine") return Pine(false);
    if (name == "pine_snow") return Pine(true);
    if (name == "palm") return Palm();
    if (name == "bush") return Bush();
    if (name == "grass_card") return GrassCard();
    if (name == "rock") return Rock();
    if (name == "sandbags") return Sandbags();
    if (name == "barbed_wire") return BarbedWire();
    if (name == "crate") return Crate();
    if (name == "ruined_wall") return RuinedWall();
    if (name == "lighthouse") return Lighthouse();
    if (name == "helmet") return Helmet();
    if (name == "pack") return Pack();
    if (name == "vehicle_panels") return VehiclePanels();
    if (name == "soldier_torso") return SoldierTorso();
    if (name == "soldier_pelvis") return SoldierPelvis();
    if (name == "soldier_upper_arm") return SoldierUpperLimb(false);
    if (name == "soldier_forearm") return SoldierForearm();
    if (name == "soldier_thigh") return SoldierUpperLimb(true);
    if (name == "soldier_shin") return SoldierShin();
    if (name == "soldier_helmet") return SoldierHelmet();
    if (name == "rifle_held") return RifleHeld();
    if (name == "rifle_carbine") return Gun({0.38f, 0.16f, 1, 0, 2, false, Color(0.2f, 0.2f, 0.19f)}, "rifle_carbine");
    if (name == "rifle_scout") return Gun({0.4f, 0.3f, 0, 1, 0, false, Color(0.38f, 0.26f, 0.15f)}, "rifle_scout");
    if (name == "rifle_marksman") return Gun({0.44f, 0.38f, 2, 1, 1, false, Color(0.42f, 0.38f, 0.28f)}, "rifle_marksman");
    if (name == "rifle_heavy") return Gun({0.5f, 0.34f, 0, 2, 1, true, Color(0.22f, 0.25f, 0.18f)}, "rifle_heavy");
    if (name == "zombie_torso") return ZombieTorso();
    if (name == "zombie_head") return ZombieHead();
    if (name == "zombie_upper_arm") return ZombieArm(false);
    if (name == "zombie_forearm") return ZombieArm(true);
    if (name == "launcher_light") return LauncherModel(false);
    if (name == "launcher_heavy") return LauncherModel(true);
    return nullptr;
}

const std::vector<std::string_view>& Names() {
    static const std::vector<std::string_view> names{"pine", "pine_snow", "palm", "bush", "grass_card", "rock", "sandbags",
                                                     "barbed_wire", "crate", "ruined_wall", "lighthouse", "helmet", "pack",
                                                     "vehicle_panels", "soldier_torso", "soldier_pelvis",
                                                     "soldier_upper_arm", "soldier_forearm", "soldier_thigh",
                                                     "soldier_shin", "soldier_helmet", "rifle_held", "rifle_carbine",
                                                     "rifle_scout", "rifle_marksman", "rifle_heavy", "launcher_light",
                                                     "launcher_heavy", "zombie_torso", "zombie_head", "zombie_upper_arm",
                                                     "zombie_forearm"};
    return names;
}

}  // namespace Models

}  // namespace hf
