/*
 * Runs the player's launcher from button press to blast, along with the shakes, sounds and muzzle
 * flashes of weapon models. PlayerRocket shows one launcher model, ties the bazookas' ammunition
 * to the player's stored rockets and swaps between launcher and gun. RocketObject acts through the
 * ExplosiveObject beside it, which it damages on contact or detonates after its lifetime.
 * WeaponAnimationEventHandler turns shots, injuries and nearby explosions into camera shakes while
 * it is enabled. ClickToExplode stands apart from these, with its own ray, push and damage.
 */
#include "player/Rockets.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/input/Input.h"
#include "engine/kit/CameraControl.h"
#include "engine/kit/ExplosiveObject.h"
#include "engine/kit/Weapon.h"
#include "engine/kit/WeaponManager.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "enemies/EnemySeams.h"
#include "mission/DataController.h"
#include "mission/InGameController.h"
#include "mission/PlayJournal.h"
#include "player/InputControl.h"
#include "player/FPSPlayer.h"

namespace hf {

namespace {
// Joins the gameplay sound pool and takes the music volume, as the weapon models' sounds do.
void JoinSoundPool(AudioSource* source) {
    // Callers pass a GetComponent result straight in, so an object without an audio source ends
    // here.
    if (!source) return;
    if (auto* pool = FindObjectOfType<IEffectSources>()) pool->AddEffectSource(*source);
    // The volume is copied once, at the caller's Start; nothing here follows a later change of the
    // setting.
    if (DataController* data = DataController::instance()) source->volume = data->musicVolume();
}
}  // namespace

// ---- launcher -------------------------------------------------------------------------------------------

void PlayerRocket::ConnectRocketStock(Weapon& weapon) {
    // The callers pass in every weapon they find, so this test is what leaves the ordinary guns'
    // ammunition alone.
    if (!weapon.isBazooka) return;
    weapon.storedRockets = [] { return DataController::Rocket(); };
    weapon.setStoredRockets = [](int n) {
        // The weapon stores one less exactly when a rocket leaves the tube.
        if (n < DataController::Rocket()) PlayJournal::Count("rocket_fired");
        // Overwrites the count that the test above compares with, so it has to come after it.
        // Going from 3 to 2 counts one rocket fired; a refill from 3 to 5 counts none.
        DataController::SetRocket(n);
        if (InGameController* hud = InGameController::instance()) hud->SetPerkValues();
    };
}

void PlayerRocket::Start() {
    for (const Ref<GameObject>& m : weaponOrder)
        if (GameObject* g = m.get()) g->SetActive(false);
    // WeaponIndex counts only when m_SelectWeapon is set; otherwise the stored choice decides.
    int pick = m_SelectWeapon ? WeaponIndex : ApplicationController::SelectedRocketIndex();
    // A choice the Armory no longer offers (an old or edited store) shows the first model
    // rather than leaving the player an invisible launcher.
    if ((pick < 0 || pick >= static_cast<int>(weaponOrder.size())) && !weaponOrder.empty()) {
        Log::Warning("PlayerRocket: no launcher model " + std::to_string(pick) + "; the first is shown");
        pick = 0;
    }
    // The bounds are tested again because an empty weaponOrder leaves pick uncorrected.
    if (pick >= 0 && pick < static_cast<int>(weaponOrder.size()))
        if (GameObject* g = weaponOrder[static_cast<size_t>(pick)].get()) g->SetActive(true);
    // Every bazooka of the player, shown or not, spends the same stored rockets.
    for (Weapon* w : GetComponentsInChildren<Weapon>(true)) ConnectRocketStock(*w);
    // Reaches bazookas elsewhere under the player. One found by both loops is just given the same
    // callbacks again.
    if (FPSPlayer* player = FPSPlayer::instance())
        for (Weapon* w : player->gameObject().GetComponentsInChildren<Weapon>(true)) ConnectRocketStock(*w);
    if (!weaponManager) weaponManager = Ref<hf::WeaponManager>(GetComponent<hf::WeaponManager>());
}

void PlayerRocket::Update() {
    FPSPlayer* player = FPSPlayer::instance();
    InputControl* in = player ? player->input.get() : nullptr;
    // in is null whenever player is, so player is not read without one. A time scale of 0 ignores
    // the press, while slow motion still allows it.
    if (in && in->bazookaPress && Time::timeScale() > 0 && !player->PlayerisDead) ToggleLauncher();
}

void PlayerRocket::ToggleLauncher() {
    hf::WeaponManager* wm = weaponManager.get();
    if (!wm) return;
    Weapon* current = wm->CurrentWeapon();
    // The weapon in hand decides the direction, not a flag, so a launcher brought up by other
    // means can also be put away here.
    if (current && current->isBazooka) {
        wm->SelectWeapon(_gunIndex);
        return;
    }
    for (int i = 0; i < wm->weaponCount(); ++i) {
        Weapon* w = wm->weapons[static_cast<size_t>(i)].get();
        if (!w || !w->isBazooka) continue;
        // Noted before the switch, while the manager still points at the gun. With the gun at 2
        // and the first bazooka at 5, one call stores 2 and selects 5, and the next selects 2. A
        // negative index, meaning no valid slot, is stored as 0.
        _gunIndex = std::max(wm->currentWeaponIndex, 0);
        wm->SelectWeapon(i);
        return;
    }
}

// ---- rocket -----------------------------------------------------------------------------------------------

void RocketObject::Start() {
    JoinSoundPool(GetComponent<AudioSource>());
    // The timer is set on the explosive itself, so it needs nothing further from this component. A
    // negative lifetime sets no timer either.
    if (lifetime > 0)
        if (auto* explosive = GetComponent<ExplosiveObject>())
            explosive->Invoke("Detonate", lifetime, &ExplosiveObject::Detonate);
}

void RocketObject::OnCollisionEnter(const Collision& collision) {
    auto* explosive = GetComponent<ExplosiveObject>();
    if (!explosive) return;
    GameObject* other = collision.collider ? &collision.collider->gameObject() : collision.gameObject;
    if (TagDetection && other)
        for (const std::string& tag : TargetTag)
            if (other->CompareTag(tag)) explosive->ApplyDamage(explosive->hitPoints, 0);
    // Taken from the current hit points, so the damage exceeds them whatever content sets: with
    // 100 left it is 110. It applies on contact with any surface, tagged or not.
    explosive->ApplyDamage(explosive->hitPoints + 10, 0);
}

// ---- animation events ---------------------------------------------------------------------------------

void WeaponAnimationEventHandler::Awake() {
    // A mapping already set from code wins over the list from content.
    if (!shakePropertiesMapping && !shakes.empty()) shakePropertiesMapping = MakeShakeMapping(shakes);
}

void WeaponAnimationEventHandler::Start() {
    shakeCamera = Ref<CameraShake>(CameraShake::instance());
    audioSource = Ref<AudioSource>(GetComponent<AudioSource>());
    FPSPlayerComponent = Ref<FPSPlayer>(FPSPlayer::instance());
    JoinSoundPool(audioSource.get());
    OnEnable();  // the player may not have existed when this first came up
}

// Only the weapon in the hands shakes the view, so the events are heard while it is shown.
void WeaponAnimationEventHandler::OnEnable() {
    if (!shakeCamera) shakeCamera = Ref<CameraShake>(CameraShake::instance());
    if (!FPSPlayerComponent) FPSPlayerComponent = Ref<FPSPlayer>(FPSPlayer::instance());
    // OnEnable runs at each showing and once more from Start; the connected tests keep a second
    // run from subscribing twice, which would add every shake double.
    if (auto* weapon = GetComponent<Weapon>(); weapon && !_fired.connected())
        _fired = weapon->fired.Subscribe([this](Weapon&) { AddShakeProperty(fireShake); });
    if (FPSPlayer* player = FPSPlayerComponent.get(); player && !_hurt.connected())
        _hurt = player->damaged.Subscribe([this](float) { AddShakeProperty(hitShake); });
    if (!_blast.connected())
        _blast = ExplosiveObject::anyExploding.Subscribe([this](ExplosiveObject& e) {
            CameraShake* cam = shakeCamera.get();
            if (!cam) return;
            float d = Vector3::Distance(cam->transform().position(), e.transform().position());
            // The radius is inclusive and there is no falloff: at the default 30, a blast 30 m
            // away adds the whole shake and one at 31 m adds none.
            if (d <= explosionShakeRadius) AddShakeProperty(explosionShake);
        });
}

void WeaponAnimationEventHandler::OnDisable() {
    // The listeners hold a bare this, and disconnecting them is what stops a weapon that is put
    // away from shaking the view. The next OnEnable subscribes again.
    _fired.Disconnect();
    _hurt.Disconnect();
    _blast.Disconnect();
}

AudioSource* WeaponAnimationEventHandler::GetAudioSource() const { return audioSource.get(); }
void WeaponAnimationEventHandler::SetAudioSource(AudioSource* s) { audioSource = Ref<AudioSource>(s); }

void WeaponAnimationEventHandler::AddShakeProperty(int index) {
    ShakeMapping* mapping = shakePropertiesMapping.get();
    // Indices come from content and animation events, so one outside the mapping is dropped
    // without a message.
    if (!mapping || index < 0 || index >= static_cast<int>(mapping->ShakeProperties.size())) return;
    FPSPlayer* player = FPSPlayerComponent.get();
    // A shake that arrives while the player is zoomed is dropped, not kept for later.
    if (player && player->zoomed) return;
    CameraShake* shake = shakeCamera.get();
    if (shake && mapping->ShakeProperties[static_cast<size_t>(index)])
        shake->AddShake(mapping->ShakeProperties[static_cast<size_t>(index)]);
}

void WeaponAnimationEventHandler::PlaySound(const std::shared_ptr<AudioClip>& sound) {
    if (AudioSource* s = audioSource.get(); s && sound) s->PlayOneShot(sound);
}

void WeaponAnimationEventHandler::PlaySoundNamed(const std::string& clip) { PlaySound(AudioClips::Find(clip)); }

void WeaponAnimationEventHandler::PlayMuzzle() {
    auto restart = [](const Ref<GameObject>& r) {
        if (GameObject* g = r.get()) {
            // Switched off first so that an effect still showing from the previous shot starts
            // over.
            g->SetActive(false);
            g->SetActive(true);
        }
    };
    // Without a player or camera control the view counts as first person.
    bool third = false;
    if (FPSPlayer* player = FPSPlayerComponent.get())
        if (CameraControl* cam = player->cameraControl.get()) third = cam->thirdPerson;
    restart(third ? TpMuzzleParticles : MuzzleParticles);
    // An enemy's model shows its own flash whatever the player's view.
    if (Enemy && third) restart(MuzzleParticles);
}

void WeaponAnimationEventHandler::HideMuzzle() {
    if (GameObject* g = MuzzleParticles.get()) g->SetActive(false);
}

// ---- click explosion ------------------------------------------------------------------------------------

void ClickToExplode::Awake() {
    if (!Camera) Camera = Ref<hf::Camera>(GetComponent<hf::Camera>());
    // A negative MaxHits is raised to 0, since converting it to size_t would ask for an enormous
    // buffer.
    Hits.assign(static_cast<size_t>(std::max(MaxHits, 0)), nullptr);
}

// Falls in a straight line from MaxDamage at the centre to MinDamage at Radius and beyond, rounded
// down. With the defaults, 5 m gives t = 0.5 and -40 * 0.5 + 50 = 30. A Radius of 0 or less gives
// MinDamage everywhere.
int ClickToExplode::DamageAt(float d) const {
    float t = Radius > 0 ? std::clamp(d / Radius, 0.0f, 1.0f) : 1.0f;
    return static_cast<int>(std::floor(static_cast<float>(MinDamage - MaxDamage) * t + static_cast<float>(MaxDamage)));
}

void ClickToExplode::Update() {
    if (!Input::GetMouseButtonUp(0)) return;
    hf::Camera* cam = Camera.get();
    if (!cam) return;
    RaycastHit hit;
    // A click whose ray meets no collider sets off nothing.
    if (Physics::Raycast(cam->ScreenPointToRay(Input::mousePosition()), hit)) Explode(hit.point);
}

void ClickToExplode::Explode(const Vector3& p) {
    if (ParticleSystemPrefab) Instantiate(ParticleSystemPrefab, p, Quaternion::identity());
    // MaxHits may have changed since Awake, and the buffer's size is also the limit passed to the
    // overlap, so colliders beyond it are left out.
    if (static_cast<int>(Hits.size()) != MaxHits) Hits.assign(static_cast<size_t>(std::max(MaxHits, 0)), nullptr);
    int n = Physics::OverlapSphereNonAlloc(p, Radius, Hits.data(), static_cast<int>(Hits.size()), HitLayer);
    // Keep weak handles: hurting one collider may remove another.
    std::vector<Ref<Collider>> found;
    for (int i = 0; i < n; ++i) found.emplace_back(Hits[static_cast<size_t>(i)]);
    // Clears the raw pointers before anything is hurt, so none outlasts its collider in Hits.
    std::fill(Hits.begin(), Hits.end(), nullptr);
    for (const Ref<Collider>& r : found) {
        Collider* c = r.get();
        if (!c) continue;
        Vector3 at = c->transform().position();
        // Measured to the object's position, not its nearest surface, so a collider that reaches
        // into the sphere can give a distance beyond Radius; DamageAt then holds at MinDamage.
        float d = Vector3::Distance(p, at);
        int damage = DamageAt(d);
        if (Rigidbody* body = c->attachedRigidbody()) {
            Vector3 dir = at - p;
            // The d > 0 test comes first because dir / d has no direction at the centre. A zero
            // mask means that nothing blocks the push.
            bool blocked = d > 0 && BlockExplosionLayer != 0 && Physics::Raycast(p, dir / d, d, BlockExplosionLayer);
            if (!blocked) body->AddExplosionForce(ExplosiveForce, p, Radius);
        }
        // The handle is tested again after the push, because c is a raw pointer and is about to be
        // used once more.
        if (!r) continue;
        if (auto* target = c->gameObject().GetComponent<IDamageable>()) target->OnTakeDamage(damage);
    }
}

// ---- registration ---------------------------------------------------------------------------------------

void RegisterRocketComponents() {
    Registry::Register<PlayerRocket>("PlayerRocket")
        .Field("WeaponIndex", &PlayerRocket::WeaponIndex)
        .Field("weaponOrder", &PlayerRocket::weaponOrder)
        .Field("m_SelectWeapon", &PlayerRocket::m_SelectWeapon)
        .Field("weaponManager", &PlayerRocket::weaponManager)
        .Method("ToggleLauncher", &PlayerRocket::ToggleLauncher);
    Registry::Register<RocketObject>("RocketObject")
        .Field("TargetTag", &RocketObject::TargetTag)
        .Field("TagDetection", &RocketObject::TagDetection)
        .Field("lifetime", &RocketObject::lifetime);
    using W = WeaponAnimationEventHandler;
    // Two names differ from their members: shakePropertiesMapping fills shakes, which Awake turns
    // into the mapping, and PlaySound calls PlaySoundNamed, which takes a clip name instead of a
    // clip.
    Registry::Register<W>("WeaponAnimationEventHandler")
        .Field("Enemy", &W::Enemy)
        .Field("MuzzleParticles", &W::MuzzleParticles)
        .Field("TpMuzzleParticles", &W::TpMuzzleParticles)
        .Field("shakePropertiesMapping", &W::shakes)
        .Field("fireShake", &W::fireShake)
        .Field("hitShake", &W::hitShake)
        .Field("explosionShake", &W::explosionShake)
        .Field("explosionShakeRadius", &W::explosionShakeRadius)
        .Method("AddShakeProperty", &W::AddShakeProperty)
        .Method("PlaySound", &W::PlaySoundNamed)
        .Method("PlayMuzzle", &W::PlayMuzzle)
        .Method("HideMuzzle", &W::HideMuzzle);
    using C = ClickToExplode;
    // Hits is left out because it is scratch space that Awake and Explode size from MaxHits.
    Registry::Register<C>("ClickToExplode")
        .Field("ParticleSystemPrefab", &C::ParticleSystemPrefab)
        .Field("MaxHits", &C::MaxHits)
        .Field("Radius", &C::Radius)
        .Field("HitLayer", &C::HitLayer)
        .Field("BlockExplosionLayer", &C::BlockExplosionLayer)
        .Field("MaxDamage", &C::MaxDamage)
        .Field("MinDamage", &C::MinDamage)
        .Field("ExplosiveForce", &C::ExplosiveForce);
}

}  // namespace hf
