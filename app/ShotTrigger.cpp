#include "app/ShotTrigger.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/kit/MouseLook.h"
#include "engine/kit/ScopeView.h"
#include "engine/kit/Weapon.h"
#include "engine/kit/WeaponManager.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "enemies/RemoveTag.h"
#include "player/FPSPlayer.h"
#include "player/SniperAndBallisticsSystem.h"

namespace hf::app {

namespace {

class ShotTrigger : public Component {
public:
    int scopeAt = -1, shootAt = -1, aimAt = -1, hurtAt = -1;
    bool lookAtSet = false;
    Vector3 lookAt;
    std::string lookAtPath;  // an object to follow instead of a fixed point

    void OnEnable() override {
        if (shootAt < 0) return;
        // Said in the log, so a screenshot run shows whether its shot became a replay.
        _replay = SniperAndBallisticsSystem::EBulletTimeStarted.Subscribe(
            [](Transform*, Transform* target, std::vector<BulletPoint>&, float distance) {
                Log::Info("--shoot-at-frame: bullet-time replay from frame " + std::to_string(Time::frameCount()) +
                          " onto '" + (target ? target->gameObject().name() : std::string("?")) + "', " +
                          std::to_string(static_cast<int>(distance)) + " m");
            });
    }
    void OnDisable() override { _replay.Disconnect(); }

    void Update() override {
        const int frame = Time::frameCount();
        auto* manager = FindObjectOfType<WeaponManager>();
        // Held every frame up to the shot, against whatever else turns the view; the shot's own
        // recoil then plays out.
        if (lookAtSet && (shootAt < 0 || frame <= shootAt)) {
            if (MouseLook* look = FindObjectOfType<MouseLook>()) {
                // A level's look limits keep the player's view on the battle; a screenshot may
                // want what lies outside them (a plane's end of run, the sea).
                look->minimumX = -360;
                look->maximumX = 360;
                look->minimumY = -89;
                look->maximumY = 89;
                if (lookAtPath.empty()) look->LookAt(lookAt);
                else if (Transform* t = FindPath(lookAtPath)) look->LookAt(t->position());
                else if (!_warnedPath) {
                    _warnedPath = true;
                    Log::Warning("--look-at: no object '" + lookAtPath + "' in the scene");
                }
            } else if (!_warned) {
                _warned = true;
                Log::Warning("--look-at: the scene has no player look to turn");
            }
        }
        if (frame == scopeAt) {
            // The aim toggle as the player's input sets it, and the scope with it.
            if (manager) manager->zoomed = true;
            if (auto* scope = FindObjectOfType<ScopeView>()) scope->SetScope(true, 0);
            else Log::Warning("--scope-at-frame: the scene has no scope view");
        }
        // The aim button as a player presses it: the right mouse button through the input
        // devices, so the input mapping, the player and the scope do the rest themselves.
        if (frame == aimAt) Input::scripted().PressMouseButton(1);
        if (aimAt >= 0 && frame == aimAt + 1) Input::scripted().ReleaseMouseButton(1);
        if (frame == hurtAt) Hurt();
        if (frame == shootAt) {
            Weapon* w = manager ? manager->CurrentWeapon() : nullptr;
            if (!w) Log::Warning("--shoot-at-frame: the scene has no player weapon");
            else if (!w->Fire()) Log::Warning("--shoot-at-frame: the weapon could not fire at frame " + std::to_string(frame));
        }
    }

private:
    // The nearest standing soldier's round finds the player: a tenth of its health, from there.
    static void Hurt() {
        FPSPlayer* player = FPSPlayer::instance();
        if (!player) {
            Log::Warning("--hurt-at-frame: the scene has no player");
            return;
        }
        Transform* from = nullptr;
        float best = 0;
        for (RemoveTag* tag : FindObjectsOfType<RemoveTag>()) {
            const float d = (tag->transform().position() - player->transform().position()).sqrMagnitude();
            if (!from || d < best) {
                from = &tag->transform();
                best = d;
            }
        }
        if (!from) Log::Warning("--hurt-at-frame: no soldier to shoot; the hit comes from nowhere");
        player->ApplyDamage(player->maximumHitPoints * 0.1f, from, false);
    }

    // "Root/Child/...": the first active root object of that name, then down its children.
    static Transform* FindPath(const std::string& path) {
        const size_t slash = path.find('/');
        GameObject* root = GameObject::Find(path.substr(0, slash));
        if (!root) return nullptr;
        return slash == std::string::npos ? &root->transform() : root->transform().Find(path.substr(slash + 1));
    }
    Connection _replay;
    bool _warned = false, _warnedPath = false;
};

// "X,Y,Z": three finite numbers.
bool ParsePoint(const std::string& v, float (&out)[3]) {
    float xyz[3];
    size_t at = 0;
    for (int k = 0; k < 3; ++k) {
        const size_t comma = v.find(',', at);
        if ((k < 2) != (comma != std::string::npos)) return false;
        const std::string part = v.substr(at, k < 2 ? comma - at : std::string::npos);
        try {
            size_t used = 0;
            xyz[k] = std::stof(part, &used);
            if (used != part.size() || !std::isfinite(xyz[k])) return false;
        } catch (const std::exception&) {
            return false;
        }
        at = comma + 1;
    }
    for (int k = 0; k < 3; ++k) out[k] = xyz[k];
    return true;
}

}  // namespace

bool ParseShotTriggerOption(const std::vector<std::string>& args, size_t& i, Options& o, std::string* error,
                            bool& handled) {
    const std::string& a = args[i];
    handled = a == "--shoot-at-frame" || a == "--scope-at-frame" || a == "--aim-at-frame" || a == "--hurt-at-frame" ||
              a == "--look-at";
    if (!handled) return true;
    if (a == "--look-at") {
        if (i + 1 >= args.size() || args[i + 1].empty() || args[i + 1].rfind("--", 0) == 0) {
            *error = "--look-at needs a world point X,Y,Z or an object path";
            return false;
        }
        const std::string& v = args[++i];
        // Digits, signs and commas make a point; anything else names an object.
        if (v.find_first_not_of("0123456789+-.,eE ") == std::string::npos) {
            if (!ParsePoint(v, o.lookAt)) {
                *error = "--look-at needs a world point X,Y,Z of three numbers, got '" + v + "'";
                return false;
            }
            o.lookAtPath.clear();
        } else {
            o.lookAtPath = v;
        }
        o.lookAtSet = true;
        return true;
    }
    if (i + 1 >= args.size()) {
        *error = a + " needs a frame number";
        return false;
    }
    const std::string& v = args[++i];
    int n = -1;
    try {
        size_t used = 0;
        n = std::stoi(v, &used);
        if (used != v.size() || n < 0) throw std::invalid_argument("");
    } catch (const std::exception&) {
        *error = a + " needs a frame number from 0, got '" + v + "'";
        return false;
    }
    (a == "--shoot-at-frame" ? o.shootAtFrame
     : a == "--aim-at-frame" ? o.aimAtFrame
     : a == "--hurt-at-frame" ? o.hurtAtFrame
                              : o.scopeAtFrame) = n;
    return true;
}

void ArmShotTrigger(const Options& o) {
    if (o.shootAtFrame < 0 && o.scopeAtFrame < 0 && o.aimAtFrame < 0 && o.hurtAtFrame < 0 && !o.lookAtSet) return;
    GameObject* g = GameObject::Create("ShotTrigger");
    g->SetActive(false);  // enabled once its settings are in
    auto* t = g->AddComponent<ShotTrigger>();
    t->shootAt = o.shootAtFrame;
    t->scopeAt = o.scopeAtFrame;
    t->aimAt = o.aimAtFrame;
    t->hurtAt = o.hurtAtFrame;
    t->lookAtSet = o.lookAtSet;
    t->lookAt = {o.lookAt[0], o.lookAt[1], o.lookAt[2]};
    t->lookAtPath = o.lookAtPath;
    g->SetActive(true);
}

}  // namespace hf::app
