#include "app/ShotTrigger.h"

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/kit/ScopeView.h"
#include "engine/kit/Weapon.h"
#include "engine/kit/WeaponManager.h"

namespace hf::app {

namespace {

class ShotTrigger : public Component {
public:
    int scopeAt = -1, shootAt = -1;
    void Update() override {
        const int frame = Time::frameCount();
        auto* manager = FindObjectOfType<WeaponManager>();
        if (frame == scopeAt) {
            // The aim toggle as the player's input sets it, and the scope with it.
            if (manager) manager->zoomed = true;
            if (auto* scope = FindObjectOfType<ScopeView>()) scope->SetScope(true, 0);
            else Log::Warning("--scope-at-frame: the scene has no scope view");
        }
        if (frame == shootAt) {
            Weapon* w = manager ? manager->CurrentWeapon() : nullptr;
            if (!w) Log::Warning("--shoot-at-frame: the scene has no player weapon");
            else if (!w->Fire()) Log::Warning("--shoot-at-frame: the weapon could not fire at frame " + std::to_string(frame));
        }
    }
};

}  // namespace

bool ParseShotTriggerOption(const std::vector<std::string>& args, size_t& i, Options& o, std::string* error,
                            bool& handled) {
    const std::string& a = args[i];
    handled = a == "--shoot-at-frame" || a == "--scope-at-frame";
    if (!handled) return true;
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
    (a == "--shoot-at-frame" ? o.shootAtFrame : o.scopeAtFrame) = n;
    return true;
}

void ArmShotTrigger(const Options& o) {
    if (o.shootAtFrame < 0 && o.scopeAtFrame < 0) return;
    auto* t = GameObject::Create("ShotTrigger")->AddComponent<ShotTrigger>();
    t->shootAt = o.shootAtFrame;
    t->scopeAt = o.scopeAtFrame;
}

}  // namespace hf::app
