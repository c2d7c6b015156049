#pragma once
// Graphics quality: one level picks how much the renderer and the effects spend. Low suits
// software rasterisers and phone-class GPUs (small shadow map over a short distance, sparse
// vegetation, no anti-aliasing, the scene at three quarters of the screen's resolution);
// High is for desktop GPUs. The game chooses the level (a command-line switch, a stored
// setting under kSettingKey); the renderer, scatters and effects read the profile each frame,
// so a change takes effect on the next one.
#include <string>
#include <string_view>

namespace hf {

enum class QualityLevel { Low = 0, Medium = 1, High = 2 };

struct QualityProfile {
    int shadowResolution;     // texels per side of the shadow map; 0 turns shadows off
    float shadowDistance;     // metres in front of the camera that receive shadows
    int shadowFilterTaps;     // PCF taps per side (1: the hardware's 2x2 compare, 3: 3x3)
    // Parts thinner than this (metres across their middle extent: a soldier's limbs, heads,
    // rifles) cast no shadow; in a small map they would cover a texel or two. Past half the
    // shadow distance the size grows with the distance. 0: all cast.
    float shadowMinCaster;
    float vegetationDensity;  // share of each scatter's instances that are placed
    float detailDistance;     // grass cards and small props beyond this are not drawn (metres)
    float effectScale;        // share of particle counts effects emit
    float resolutionScale;    // the 3D scene's share of the screen resolution (UI stays sharp)
    int msaaSamples;          // asked for; the context's maximum caps it; 0: none
    bool postAntialias;       // a post-process pass where the context has no multisampling
};

class GraphicsQuality {
public:
    static constexpr const char* kSettingKey = "graphics.quality";

    static QualityLevel level();
    static void SetLevel(QualityLevel level);
    static const QualityProfile& profile();
    static const QualityProfile& ProfileOf(QualityLevel level);

    // "low", "medium", "high" (any case); false leaves *out alone.
    static bool Parse(std::string_view text, QualityLevel* out);
    static const char* Name(QualityLevel level);
};

}  // namespace hf
