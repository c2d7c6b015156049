#pragma once
// Feedback of the player's view: noise-driven camera shakes (any number at once, each on
// the position, the rotation or both, for a set time with an intensity curve), the
// full-screen pain image, and a holder of animated camera and weapon offsets.
//
// A shake adds its noise to the camera's current local pose every frame (no rest pose is
// kept), after every other per-frame update. Its time runs on game time: with the time
// scale at 0 it neither advances nor expires and its last sample is added again.
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/Curve.h"
#include "engine/core/Object.h"

namespace hf {

class Image;

class CameraShake : public Component {
public:
    struct ShakeProperty {
        float amplitude = 0;
        float frequency = 0;   // noise units per second
        float duration = 0;    // s
        std::shared_ptr<AnimationCurve> blendOverLifetime;  // intensity over 0..1 of the life; none: 1
        float GetAmplitude() const { return amplitude; }
        float GetFrequency() const { return frequency; }
        float GetDuration() const { return duration; }
        const AnimationCurve* GetBlendOverLifetime() const { return blendOverLifetime.get(); }
        bool operator==(const ShakeProperty& o) const {
            return amplitude == o.amplitude && frequency == o.frequency && duration == o.duration &&
                   blendOverLifetime == o.blendOverLifetime;
        }
    };
    struct Shake {
        enum class Target { None = 0, Position = 1, Rotation = 2, Both = -1 };
        std::string name;
        Target target = Target::Position;
        ShakeProperty positionSettings, rotationSettings;
        Vector3 positionNoise, rotationNoise;              // last samples
        Vector3 positionNoiseOffset, rotationNoiseOffset;  // where in the noise field
        float positionTimeRemaining = 0, rotationTimeRemaining = 0;

        void Initialize();
        Vector3 GetPositionNoise();
        Vector3 GetRotationNoise();  // degrees
        bool IsAlive() const;
        Target GetTarget() const { return target; }
    };

    static CameraShake* Instance();
    // The running shakes (shared: adding one that still runs restarts it and it then
    // advances once for each time it stands in the list).
    std::vector<std::shared_ptr<Shake>> shakes;

    void AddShake(const std::shared_ptr<Shake>& shake);
    virtual void PlayShake(Shake& shake);

    void Awake() override;
    void LateUpdate() override;
    void OnDestroy() override;
};

// Weapon animation events index their shakes here.
struct ShakeMapping {
    std::vector<std::shared_ptr<CameraShake::Shake>> ShakeProperties;
};

// A shake as content writes it: the same fields, with the curve held by value (no keys: a
// constant intensity of 1).
struct ShakePropertyData {
    float amplitude = 0, frequency = 0, duration = 0;
    AnimationCurve blendOverLifetime;
};
struct ShakeData {
    std::string name;
    CameraShake::Shake::Target target = CameraShake::Shake::Target::Position;
    ShakePropertyData positionSettings, rotationSettings;
};
// The mapping a list of authored shakes makes (shake i at index i).
std::shared_ptr<ShakeMapping> MakeShakeMapping(const std::vector<ShakeData>& shakes);

class PainFade : public Component {
public:
    static PainFade* instance();
    Ref<Image> painImageComponent;

    // Eases the pain image's alpha to `alpha` over `seconds` of game time.
    void FadeTo(float alpha, float seconds);
    // Starts at about color's alpha and fades out over fadeLength / 1.15 s.
    Routine FadeIn(Color color, float fadeLength);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    Routine Fade(float alpha, float seconds, int generation);
    int _generation = 0;
};

// Offsets driven by animation, read by the camera and weapon motion.
class CamAndWeapAnims : public Component {
public:
    Vector3 camPosAnim, camAngleAnim, weapPosAnim, weapAngleAnim;
};

void RegisterCameraFeedbackComponents();

}  // namespace hf
