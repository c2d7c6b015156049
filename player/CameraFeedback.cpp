/*
 * Gives the player's view its reaction to blasts and hits. CameraShake keeps a list of running
 * shakes and in LateUpdate adds a noise sample from each to its own local pose, while
 * MakeShakeMapping turns loaded shake data into the objects it plays. PainFade drives the alpha of
 * one image through coroutines and draws a marker toward the shooter in OnGUI, with Update keeping
 * its bearing fresh. FadeTo and ShowHit share a generation counter, so the latest of them takes
 * over the image.
 */
#include "player/CameraFeedback.h"

#include <cmath>

#include "engine/core/Mathx.h"
#include "engine/core/Random.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/Registry.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"
#include "engine/ui/GUI.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Sprite.h"
#include "mission/PlayJournal.h"

namespace hf {

// ---- shakes ----------------------------------------------------------------------------------

void CameraShake::Shake::Initialize() {
    // Refills both clocks and picks new noise positions, so the same Shake object can be played
    // again and takes a different path each time.
    positionTimeRemaining = positionSettings.duration;
    rotationTimeRemaining = rotationSettings.duration;
    positionNoiseOffset = {Random::Range(0.0f, 32.0f), Random::Range(0.0f, 32.0f), Random::Range(0.0f, 32.0f)};
    rotationNoiseOffset = {Random::Range(0.0f, 32.0f), Random::Range(0.0f, 32.0f), Random::Range(0.0f, 32.0f)};
}

namespace {
// Advances one channel by a frame: runs its clock down, moves along the noise and returns the
// offset to add. Both remaining and offset are the shake's own state, so calling it twice in a
// frame plays the shake at double speed.
Vector3 Sample(const CameraShake::ShakeProperty& p, float& remaining, Vector3& offset, Vector3& out) {
    float dt = Time::deltaTime();
    remaining -= dt;
    offset = offset + Vector3(1, 1, 1) * (dt * p.frequency);
    // Each axis reads its own row of the noise, which keeps the three from moving in step.
    Vector3 n(Mathf::PerlinNoise(offset.x, 0), Mathf::PerlinNoise(offset.y, 1), Mathf::PerlinNoise(offset.z, 2));
    // Noise of about 0 to 1 is centred on zero, so an amplitude of 2 swings between about -1 and
    // 1.
    n = (n - Vector3(0.5f, 0.5f, 0.5f)) * p.amplitude;
    // Share of the duration already played: with 0.5 s left of 2 s it is 0.75. A zero duration
    // counts as finished, which also avoids the division.
    float life = p.duration > 0 ? 1.0f - remaining / p.duration : 1.0f;
    if (p.blendOverLifetime) n = n * p.blendOverLifetime->Evaluate(life);
    // Kept for LateUpdate, which adds the same sample again while the game is frozen.
    out = n;
    return n;
}
}  // namespace

Vector3 CameraShake::Shake::GetPositionNoise() {
    return Sample(positionSettings, positionTimeRemaining, positionNoiseOffset, positionNoise);
}
Vector3 CameraShake::Shake::GetRotationNoise() {
    return Sample(rotationSettings, rotationTimeRemaining, rotationNoiseOffset, rotationNoise);
}

// Looks only at the clocks that PlayShake advances for this target. Both ends with the shorter
// channel: 1 s of position and 2 s of rotation stop after 1 s.
bool CameraShake::Shake::IsAlive() const {
    switch (target) {
        case Target::Position: return positionTimeRemaining > 0;
        case Target::Rotation: return rotationTimeRemaining > 0;
        case Target::Both: return positionTimeRemaining > 0 && rotationTimeRemaining > 0;
        case Target::None: return true;
    }
    return true;
}

CameraShake* CameraShake::instance() { return SceneSingleton<CameraShake>::Get(); }
void CameraShake::Awake() { SceneSingleton<CameraShake>::Register(this); }
void CameraShake::OnDestroy() { SceneSingleton<CameraShake>::Clear(this); }

// The list shares the caller's object instead of copying it, so its clocks and noise are reset in
// place.
void CameraShake::AddShake(const std::shared_ptr<Shake>& shake) {
    if (!shake) return;
    shake->Initialize();
    shakes.push_back(shake);
    PlayJournal::Count("shake_started");
}

std::shared_ptr<ShakeMapping> MakeShakeMapping(const std::vector<ShakeData>& shakes) {
    auto mapping = std::make_shared<ShakeMapping>();
    auto convert = [](const ShakePropertyData& d) {
        CameraShake::ShakeProperty p;
        p.amplitude = d.amplitude;
        p.frequency = d.frequency;
        p.duration = d.duration;
        // An empty curve stays null, and Sample then keeps full strength for the whole duration.
        if (!d.blendOverLifetime.keys.empty()) p.blendOverLifetime = std::make_shared<AnimationCurve>(d.blendOverLifetime);
        return p;
    };
    for (const ShakeData& d : shakes) {
        auto s = std::make_shared<CameraShake::Shake>();
        s->name = d.name;
        s->target = d.target;
        s->positionSettings = convert(d.positionSettings);
        s->rotationSettings = convert(d.rotationSettings);
        mapping->ShakeProperties.push_back(std::move(s));
    }
    return mapping;
}

void CameraShake::LateUpdate() {
    // With the time scale at 0 nothing advances; the last samples are added again.
    bool frozen = Time::deltaTime() <= 0;
    // Runs backwards so that erasing entry i does not shift the entries still to be visited.
    for (size_t i = shakes.size(); i-- > 0;) {
        std::shared_ptr<Shake> s = shakes[i];
        if (frozen) {
            Transform& t = transform();
            Shake::Target tg = s->target;
            if (tg == Shake::Target::Position || tg == Shake::Target::Both)
                t.SetLocalPosition(t.localPosition() + s->positionNoise);
            if (tg == Shake::Target::Rotation || tg == Shake::Target::Both)
                t.SetLocalEulerAngles(t.localEulerAngles() + s->rotationNoise);
            // Skips the alive check too, so no shake ends during a pause.
            continue;
        }
        PlayShake(*s);
        if (!s->IsAlive()) shakes.erase(shakes.begin() + static_cast<long>(i));
    }
}

// Adds to the pose it finds and nothing here takes the offset back, so the shake relies on the
// pose being set anew each frame; otherwise the samples pile up.
void CameraShake::PlayShake(Shake& shake) {
    Transform& t = transform();
    Vector3 pos = t.localPosition();
    Vector3 angles = t.localEulerAngles();
    if (shake.target == Shake::Target::Position || shake.target == Shake::Target::Both) pos = pos + shake.GetPositionNoise();
    if (shake.target == Shake::Target::Rotation || shake.target == Shake::Target::Both)
        angles = angles + shake.GetRotationNoise();
    t.SetLocalPosition(pos);
    t.SetLocalEulerAngles(angles);
}

// ---- pain image ------------------------------------------------------------------------------

PainFade* PainFade::instance() { return SceneSingleton<PainFade>::Get(); }
void PainFade::Awake() { SceneSingleton<PainFade>::Register(this); }
void PainFade::OnDestroy() { SceneSingleton<PainFade>::Clear(this); }
void PainFade::Start() { EnsureVignette(); }

// Builds a square texture that is meant to be stretched over the screen. The size must be above 1,
// because c is a divisor.
std::shared_ptr<Texture> PainFade::MakeVignette(int size) {
    std::vector<std::uint8_t> px(static_cast<size_t>(size) * static_cast<size_t>(size) * 4, 0);
    const float c = (static_cast<float>(size) - 1) * 0.5f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Distance from the middle on the stretched screen: 1 at the edges' midpoints.
            const float dx = (static_cast<float>(x) - c) / c, dy = (static_cast<float>(y) - c) / c;
            const float d = std::sqrt(dx * dx + dy * dy);
            // Clear over the middle third of the screen; at most 0.8 in the far corners, so
            // even the heaviest hit leaves the battlefield readable.
            float a = Mathf::Clamp01((d - 0.6f) / 0.75f);
            // Smooths the ramp at both ends before scaling it: d = 0.975 gives 0.5, stays 0.5
            // after smoothing and ends as 0.4, stored as 102. A corner clamps to 1 and stores 204.
            a = a * a * (3 - 2 * a) * 0.8f;
            const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)) * 4;
            // White, so the image's own colour supplies the tint and only alpha carries the shape.
            px[i] = px[i + 1] = px[i + 2] = 255;
            px[i + 3] = static_cast<std::uint8_t>(std::lround(a * 255));
        }
    auto t = std::make_shared<Texture>(size, size, std::move(px));
    t->name = "PainVignette";
    return t;
}

// A plain image would fill the whole screen with red: it takes the vignette as its shape.
void PainFade::EnsureVignette() {
    // An image assigned by the scene wins; otherwise the one on this object is used.
    if (!painImageComponent) painImageComponent = Ref<Image>(GetComponent<Image>());
    Image* img = painImageComponent.get();
    // A sprite that is already set is left alone.
    if (!img || img->sprite) return;
    // Built once and shared by every PainFade in the process.
    static std::shared_ptr<Sprite> shared;
    if (!shared) shared = Sprite::Create(MakeVignette(128));
    img->sprite = shared;
}

void PainFade::FadeTo(float alpha, float seconds) {
    EnsureVignette();
    if (!painImageComponent) return;
    // A newer fade replaces the one running.
    StartCoroutine(Fade(alpha, seconds, ++_generation));
}

// Moves alpha in a straight line from its present value to the target. If seconds is 0 or less the
// loop is skipped and the last line sets the target at once.
Routine PainFade::Fade(float alpha, float seconds, int generation) {
    Image* img = painImageComponent.get();
    if (!img) co_return;
    float start = img->color.a;
    float t = 0;
    while (t < seconds) {
        co_await NextFrame();
        // Both can change while the routine is suspended: a newer fade may have started, or the
        // image may have gone.
        if (generation != _generation || !painImageComponent) co_return;
        t += Time::deltaTime();
        painImageComponent->color.a = Mathf::Lerp(start, alpha, seconds > 0 ? t / seconds : 1.0f);
    }
    // The last step rarely falls exactly on seconds, so the exact target is written here.
    if (painImageComponent && generation == _generation) painImageComponent->color.a = alpha;
}

// Sets the colour at full strength and lets it fade away: f is 1 - t / fadeLength, clamped. With a
// fadeLength of 2 and a colour alpha of 0.8, t = 0.5 gives 0.75 * 0.8 = 0.6. From t = 2 alpha
// stays 0 until the loop ends at 6. A fadeLength of 0 leaves the image clear.
Routine PainFade::FadeIn(Color color, float fadeLength) {
    EnsureVignette();
    Image* img = painImageComponent.get();
    if (!img) co_return;
    img->color = Color(color.r, color.g, color.b, 0);
    float a = Mathf::Clamp01(color.a);
    float t = 0;
    while (t < 3 * fadeLength) {
        // This clock runs 15 percent faster than game time, so a fadeLength of 2 is clear after
        // about 1.74 s.
        t += Time::deltaTime() * 1.15f;
        float f = fadeLength == 0 ? 0.0f : Mathf::Clamp01((t - fadeLength) / (0 - fadeLength));
        if (!painImageComponent) co_return;
        painImageComponent->color.a = f * a;
        co_await NextFrame();
    }
}

float PainFade::StrengthFor(float healthShare) const {
    // Written as a negation so that NaN also counts as no hit.
    if (!(healthShare > 0)) return 0;
    const float full = healthShareForFull > 0 ? healthShareForFull : 1.0f;
    return Mathf::Clamp(minStrength + (1 - minStrength) * healthShare / full, minStrength, 1.0f);
}

// Signed angle in degrees on the ground plane, height ignored. Facing +z, a target toward +x is at
// 90 and one straight behind is at 180.
float PainFade::BearingTo(const Vector3& viewPosition, const Vector3& viewForward, const Vector3& target) {
    const Vector3 to = target - viewPosition;
    const float ahead = std::atan2(viewForward.x, viewForward.z);
    const float toward = std::atan2(to.x, to.z);
    // The difference of two angles can pass half a turn, so it is brought into the range above
    // -180 up to 180: heading 170 and target -170 give -340, which becomes 20.
    float deg = (toward - ahead) * 57.29578f;
    while (deg > 180) deg -= 360;
    while (deg <= -180) deg += 360;
    return deg;
}

// Takes the share of health lost and, if known, where the shot came from. The position is copied,
// so the pointer need only be valid during the call. A share of 0 or less changes neither the
// image nor a marker already showing.
void PainFade::ShowHit(float healthShare, const Vector3* from) {
    EnsureVignette();
    const float strength = StrengthFor(healthShare);
    if (strength <= 0) return;
    PlayJournal::Count("hit_vignette");
    if (Image* img = painImageComponent.get()) {
        // A second hit while the first still shows never makes it lighter.
        img->color.a = std::max(img->color.a, strength);
        StartCoroutine(HitFade(img->color.a, ++_generation));
    }
    // A later hit without a known source therefore hides the marker of the one before.
    _hasFrom = from != nullptr;
    if (from) {
        _from = *from;
        _markerUntil = Time::time() + markerSeconds;
        PlayJournal::Count("hit_direction_marker");
    }
}

// Holds the image, then lowers it evenly to clear: strength 0.8 with fadeSeconds 2 is at 0.6 after
// 0.5 s of fading. Any newer fade or hit ends this routine at its next check.
Routine PainFade::HitFade(float strength, int generation) {
    co_await Wait(holdSeconds);
    if (generation != _generation || !painImageComponent) co_return;
    float t = 0;
    while (t < fadeSeconds) {
        co_await NextFrame();
        if (generation != _generation || !painImageComponent) co_return;
        t += Time::deltaTime();
        painImageComponent->color.a = strength * (1 - Mathf::Clamp01(t / fadeSeconds));
    }
    if (painImageComponent && generation == _generation) painImageComponent->color.a = 0;
}

// A _markerUntil of 0 means no marker, which OnGUI tests as well. Without a main camera the last
// bearing is kept.
void PainFade::Update() {
    if (_markerUntil <= 0) return;
    if (Time::time() >= _markerUntil) {
        _markerUntil = 0;
        return;
    }
    // The marker keeps pointing at the shooter while the view turns.
    if (Camera* cam = Camera::main())
        _markerBearing = BearingTo(cam->transform().position(), cam->transform().forward(), _from);
}

void PainFade::OnGUI() {
    if (_markerUntil <= 0 || !_hasFrom) return;
    // Drawn on the first hit that needs it, then reused by this component.
    if (!_marker) {
        // A chevron pointing up, soft at its ends.
        const int w = 64, h = 24;
        std::vector<std::uint8_t> px(static_cast<size_t>(w * h * 4), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float u = (static_cast<float>(x) - (w - 1) * 0.5f) / ((w - 1) * 0.5f);  // -1..1
                const float v = static_cast<float>(y) / (h - 1);                             // 0 top
                const float ridge = std::fabs(u) * 0.7f;  // the chevron's centre line falls away from the middle
                const float d = std::fabs(v - ridge);
                // The first factor softens the stroke across its width, reaching zero 0.28 away
                // from the centre line. The second fades the outer quarter on each side: at u =
                // 0.875 it is 0.5.
                float a = Mathf::Clamp01(1 - d / 0.28f) * Mathf::Clamp01((1 - std::fabs(u)) * 4);
                const size_t i = static_cast<size_t>((y * w + x) * 4);
                px[i] = px[i + 1] = px[i + 2] = 255;
                px[i + 3] = static_cast<std::uint8_t>(std::lround(a * 255));
            }
        _marker = std::make_shared<Texture>(w, h, std::move(px));
        _marker->name = "HitDirectionMarker";
    }
    const float W = GUI::screenWidth(), H = GUI::screenHeight();
    // Sizes are given for a screen 720 high; at 1080 the marker grows by 1.5 to 144 by 45.
    const float k = H / 720.0f;
    const float left = _markerUntil - Time::time();
    // Solid for the first half of its time, then fading: with markerSeconds 2 and 0.5 s left,
    // alpha is 0.5.
    const float alpha = Mathf::Clamp01(left / (markerSeconds * 0.5f));
    const Vector2 centre{W * 0.5f, H * 0.5f};
    // The matrix and colour are shared GUI state; without restoring them, whatever is drawn next
    // would be turned and tinted too.
    const Matrix4x4 saved = GUI::matrix();
    const Color before = GUI::color();
    // Turning about the screen centre carries a marker drawn straight above it round to the
    // shooter's bearing.
    GUI::RotateAroundPivot(_markerBearing, centre);
    GUI::SetColor(Color(0.95f, 0.18f, 0.12f, 0.9f * alpha));
    const float mw = 96 * k, mh = 30 * k;
    // The lower edge sits on the radius, so the chevron lies just outside that circle.
    GUI::DrawTexture({centre.x - mw * 0.5f, centre.y - markerRadius * k - mh, mw, mh}, _marker.get());
    GUI::SetColor(before);
    GUI::SetMatrix(saved);
}

void RegisterCameraFeedbackComponents() {
    using T = CameraShake::Shake::Target;
    Registry::RegisterEnum<T>("ShakeTarget", {{"None", T::None}, {"Position", T::Position}, {"Rotation", T::Rotation}, {"Both", T::Both}});
    // The names ShakeProperty and Shake stand for the loaded data structs here, not for the nested
    // runtime types of CameraShake.
    Registry::RegisterStruct<ShakePropertyData>("ShakeProperty")
        .Field("amplitude", &ShakePropertyData::amplitude)
        .Field("frequency", &ShakePropertyData::frequency)
        .Field("duration", &ShakePropertyData::duration)
        .Field("blendOverLifetime", &ShakePropertyData::blendOverLifetime);
    Registry::RegisterStruct<ShakeData>("Shake")
        .Field("name", &ShakeData::name)
        .Field("target", &ShakeData::target)
        .Field("positionSettings", &ShakeData::positionSettings)
        .Field("rotationSettings", &ShakeData::rotationSettings);
    // Has no fields to load, as its shakes arrive through AddShake.
    Registry::Register<CameraShake>("CameraShake");
    Registry::Register<PainFade>("PainFade")
        .Field("painImageComponent", &PainFade::painImageComponent)
        .Field("minStrength", &PainFade::minStrength)
        .Field("healthShareForFull", &PainFade::healthShareForFull)
        .Field("holdSeconds", &PainFade::holdSeconds)
        .Field("fadeSeconds", &PainFade::fadeSeconds)
        .Field("markerSeconds", &PainFade::markerSeconds)
        .Field("markerRadius", &PainFade::markerRadius);
    Registry::Register<CamAndWeapAnims>("CamAndWeapAnims")
        .Field("camPosAnim", &CamAndWeapAnims::camPosAnim)
        .Field("camAngleAnim", &CamAndWeapAnims::camAngleAnim)
        .Field("weapPosAnim", &CamAndWeapAnims::weapPosAnim)
        .Field("weapAngleAnim", &CamAndWeapAnims::weapAngleAnim);
}

}  // namespace hf
