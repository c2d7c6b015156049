#pragma once
// Height-field ground. Heights come from the scene file (row-major, 0..1) or, when none are
// given, from seeded gradient noise, so a level's terrain is a short recipe rather than data.
// The mesh goes to the MeshFilter on the same object (added if missing, with a renderer).
//
// With layers named, the renderer splats the ground from them by height and slope (low ground,
// the middle, high ground, steep faces), tiled in world space with a finer copy close up, and
// paints tracks (roads, vehicle ruts) with the track layer along the given polylines, whose
// ground is also levelled so vehicles drive on something road-like.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"

namespace hf {

class Mesh;
class Texture;

struct TerrainTrack {
    std::vector<Vector3> points;  // world x and z of the centre line (y is ignored)
    float width = 4.0f;           // metres
};

class Terrain : public Component {
public:
    Vector3 size{100.0f, 10.0f, 100.0f};  // x by z metres, y the height of a sample of 1
    int resolution = 65;                  // samples per side when generated
    std::vector<float> heights;           // resolution x resolution when given
    int noiseSeed = 0;
    float noiseScale = 4.0f;  // noise periods across the terrain
    int noiseOctaves = 3;
    // Metres the generated ground rises from its near edge to its far one, along x and along z
    // (a beach sloping into the sea, a valley side).
    Vector2 tilt{0, 0};
    // Splatting: texture names of the low, middle, high and steep layers; none draws the
    // renderer's own material.
    std::vector<std::string> layers;
    std::string trackLayer = "mud";
    float lowHeight = 1.0f;     // metres above the terrain's origin where the low layer ends
    float highHeight = 1e4f;    // where the high layer begins
    float steepSlope = 0.4f;    // 1 - normal.y past which the steep layer shows
    float tileSize = 6.0f;      // metres per repeat of a layer
    std::vector<TerrainTrack> tracks;
    float trackFlatten = 0.85f;  // 0 leaves the ground under tracks alone, 1 levels it fully

    void Awake() override;
    // Rebuilds after the fields change.
    void Rebuild();
    // World height of the surface under a world position (bilinear); the terrain's own
    // height when outside it.
    float SampleHeight(const Vector3& worldPosition) const;
    const std::shared_ptr<Mesh>& mesh() const { return _mesh; }
    int columns() const { return _columns; }
    const std::vector<float>& samples() const { return _samples; }

private:
    void FlattenTracks(int n);
    void ApplyMaterial();
    // Distance in metres from a local x, z to the nearest track centre line, and that track's half width.
    float TrackWeight(float lx, float lz) const;

    std::shared_ptr<Mesh> _mesh;
    std::shared_ptr<Texture> _trackMask;
    std::vector<float> _samples;
    int _columns = 0;
};

}  // namespace hf
