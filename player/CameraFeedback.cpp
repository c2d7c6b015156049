#include "player/CameraFeedback.h"

#include <cmath>

#include "engine/core/Mathx.h"
#include "engine/core/Random.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/Registry.h"
#include "engine/ui/Graphic.h"
#include "mission/PlayJournal.h"

namespace hf {

// ---- shakes ----------------------------------------------------------------------------------

void CameraShake::Shake::Initialize() {
    positionTimeRemaining = positionSettings.duration;
    rotationTimeRemaining = rotationSettings.duration;
    positionNoiseOffset = {Random::Range(0.0f, 32.0f), Random::Range(0.0f, 32.0f), Random::Range(0.0f, 32.0f)};
    rotationNoiseOffset = {Random::Range(0.0f, 32.0f), Random::Range(0.0f, 32.0f), Random::Range(0.0f, 32.0f)};
}

namespace {
Vector3 Sample(const CameraShake::ShakeProperty& p, float& remaining, Vector3& offset, Vector3& out) {
    float dt = Time::deltaTime();
    remaining -= dt;
    offset = offset + Vector3(1, 1, 1) * (dt * p.frequency);
    Vector3 n(Mathf::PerlinNoise(offset.x, 0), Mathf::PerlinNoise(offset.y, 1), Mathf::PerlinNoise(offset.z, 2));
    n = (n - Vector3(0.5f, 0.5f, 0.5f)) * p.amplitude;
    float life = p.duration > 0 ? 1.0f - remaining / p.duration : 1.0f;
    if (p.blendOverLifetime) n = n * p.blendOverLifetime->Evaluate(life);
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

bool CameraShake::Shake::IsAlive() const {
    switch (target) {
        case Target::Position: return positionTimeRemaining > 0;
        case Target::Rotation: return rotationTimeRemaining > 0;
        case Target::Both: return positionTimeRemaining > 0 && rotationTimeRemaining > 0;
        case Target::None: return true;
    }
    return true;
}

CameraShake* CameraShake::Instance() { return SceneSingleton<CameraShake>::Get(); }
void CameraShake::Awake() { SceneSingleton<CameraShake>::Register(this); }
void CameraShake::OnDestroy() { SceneSingleton<CameraShake>::Clear(this); }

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
    for (size_t i = shakes.size(); i-- > 0;) {
        std::shared_ptr<Shake> s = shakes[i];
        if (frozen) {
            Transform& t = transform();
            Shake::Target tg = s->target;
            if (tg == Shake::Target::Position || tg == Shake::Target::Both)
                t.SetLocalPosition(t.localPosition() + s->positionNoise);
            if (tg == Shake::Target::Rotation || tg == Shake::Target::Both)
                t.SetLocalEulerAngles(t.localEulerAngles() + s->rotationNoise);
            continue;
        }
        PlayShake(*s);
        if (!s->IsAlive()) shakes.erase(shakes.begin() + static_cast<long>(i));
    }
}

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
void PainFade::Start() {
    if (!painImageComponent) painImageComponent = Ref<Image>(GetComponent<Image>());
}

void PainFade::FadeTo(float alpha, float seconds) {
    if (!painImageComponent) painImageComponent = Ref<Image>(GetComponent<Image>());
    if (!painImageComponent) return;
    // A newer fade replaces the one running.
    StartCoroutine(Fade(alpha, seconds, ++_generation));
}

Routine PainFade::Fade(float alpha, float seconds, int generation) {
    Image* img = painImageComponent.get();
    if (!img) co_return;
    float start = img->color.a;
    float t = 0;
    while (t < seconds) {
        co_await NextFrame();
        if (generation != _generation || !painImageComponent) co_return;
        t += Time::deltaTime();
        painImageComponent->color.a = Mathf::Lerp(start, alpha, seconds > 0 ? t / seconds : 1.0f);
    }
    if (painImageComponent && generation == _generation) painImageComponent->color.a = alpha;
}

Routine PainFade::FadeIn(Color color, float fadeLength) {
    Image* img = painImageComponent.get();
    if (!img) co_return;
    img->color = Color(color.r, color.g, color.b, 0);
    float a = Mathf::Clamp01(color.a);
    float t = 0;
    while (t < 3 * fadeLength) {
        t += Time::deltaTime() * 1.15f;
        float f = fadeLength == 0 ? 0.0f : Mathf::Clamp01((t - fadeLength) / (0 - fadeLength));
        if (!painImageComponent) co_return;
        painImageComponent->color.a = f * a;
        co_await NextFrame();
    }
}

void RegisterCameraFeedbackComponents() {
    using T = CameraShake::Shake::Target;
    Registry::RegisterEnum<T>("ShakeTarget", {{"None", T::None}, {"Position", T::Position}, {"Rotation", T::Rotation}, {"Both", T::Both}});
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
    Registry::Register<CameraShake>("CameraShake");
    Registry::Register<PainFade>("PainFade").Field("painImageComponent", &PainFade::painImageComponent);
    Registry::Register<CamAndWeapAnims>("CamAndWeapAnims")
        .Field("camPosAnim", &CamAndWeapAnims::camPosAnim)
        .Field("camAngleAnim", &CamAndWeapAnims::camAngleAnim)
        .Field("weapPosAnim", &CamAndWeapAnims::weapPosAnim)
        .Field("weapAngleAnim", &CamAndWeapAnims::weapAngleAnim);
}

}  // namespace hf
