/*
 * Shows one weapon of a list at a time and swaps them on a timer. Awake gathers and hides the
 * weapons, Start settles the aim origin and shows the first one, and Update turns presses into a
 * switch, advances it and passes the zoom state on. SelectWeapon usually just records a target and
 * a start time; the swap itself happens in Update. _pendingIndex, _switchStart and _swapped carry
 * meaning only while switching is true.
 */
#include "engine/kit/WeaponManager.h"

#include <string>

#include "engine/core/Time.h"
#include "engine/data/Content.h"
#include "engine/kit/KitConfig.h"
#include "engine/kit/CameraControl.h"
#include "engine/kit/MouseLook.h"
#include "engine/kit/PlayerWalker.h"
#include "engine/kit/Weapon.h"
#include "engine/kit/WeaponEffects.h"
#include "engine/render/Camera.h"

namespace hf {

void WeaponManager::Awake() {
    Transform* root = weaponRoot ? &weaponRoot->transform() : &transform();
    for (const Prefab& p : weaponPrefabs) {
        if (!p) continue;
        if (GameObject* g = Instantiate(p, root))
            if (Weapon* w = g->GetComponent<Weapon>()) weapons.emplace_back(w);
    }
    // Children are searched only when the list is still empty, so one listed weapon or prefab is
    // enough to turn the search off.
    if (weapons.empty())
        for (Weapon* w : gameObject().GetComponentsInChildren<Weapon>(true)) weapons.emplace_back(w);
    if (!walker) walker = Ref<PlayerWalker>(GetComponentInParent<PlayerWalker>());
    if (!mouseLook) mouseLook = Ref<MouseLook>(GetComponentInParent<MouseLook>());
    for (auto& r : weapons)
        if (Weapon* w = r.get()) {
            Wire(*w);
            w->armed = false;
            w->gameObject().SetActive(false);
        }
}

// Fills only the references a weapon lacks, so those set on the weapon itself survive; manager is
// overwritten each time. Start calls it again because aimOrigin may be found only there.
void WeaponManager::Wire(Weapon& w) {
    w.manager = Ref<WeaponManager>(this);
    if (!w.aimOrigin) w.aimOrigin = aimOrigin;
    if (!w.FPSPlayerComponent) w.FPSPlayerComponent = FPSPlayerComponent;
    if (!w.impactEffects) {
        WeaponEffects* fx = GetComponent<WeaponEffects>();
        if (!fx) fx = w.GetComponent<WeaponEffects>();
        w.impactEffects = Ref<WeaponEffects>(fx);
    }
}

void WeaponManager::Start() {
    if (!aimOrigin) {
        if (CameraControl* cc = cameraControl.get()) aimOrigin = Ref<GameObject>(&cc->gameObject());
        else if (Camera* c = GetComponentInParent<Camera>()) aimOrigin = Ref<GameObject>(&c->gameObject());
        else if (Camera* m = Camera::main()) aimOrigin = Ref<GameObject>(&m->gameObject());
    }
    if (!cameraControl && aimOrigin) cameraControl = Ref<CameraControl>(aimOrigin->GetComponent<CameraControl>());
    for (auto& r : weapons)
        if (Weapon* w = r.get()) Wire(*w);
    // A weapon selected before Start stays. An index outside the list falls back to 0: firstWeapon
    // 5 with three weapons shows weapon 0.
    if (currentWeaponIndex < 0 && !weapons.empty()) Show(firstWeapon >= 0 && firstWeapon < weaponCount() ? firstWeapon : 0);
}

Weapon* WeaponManager::CurrentWeapon() const {
    if (currentWeaponIndex < 0 || currentWeaponIndex >= weaponCount()) return nullptr;
    return weapons[static_cast<size_t>(currentWeaponIndex)].get();
}

bool WeaponManager::reloading() const {
    Weapon* w = CurrentWeapon();
    return w && w->reloading;
}

// A weapon already listed keeps its index and state. A new one goes to the end, so existing
// indices stay valid, and stays hidden until selected.
int WeaponManager::AddWeapon(Weapon* weapon) {
    if (!weapon) return -1;
    for (int i = 0; i < weaponCount(); ++i)
        if (weapons[static_cast<size_t>(i)].get() == weapon) return i;
    weapons.emplace_back(weapon);
    Wire(*weapon);
    weapon->armed = false;
    weapon->gameObject().SetActive(false);
    return weaponCount() - 1;
}

void WeaponManager::Show(int index) {
    for (int i = 0; i < weaponCount(); ++i)
        if (Weapon* w = weapons[static_cast<size_t>(i)].get()) {
            w->gameObject().SetActive(i == index);
            w->armed = (i == index);
        }
    currentWeaponIndex = index;
    weaponChanged.Raise(*this, index);
}

bool WeaponManager::SelectWeapon(int index) {
    if (index < 0 || index >= weaponCount() || !weapons[static_cast<size_t>(index)]) return false;
    // During a switch the target counts as current, so the weapon being put away can still be
    // chosen again.
    if (switching ? index == _pendingIndex : index == currentWeaponIndex) return false;
    if (currentWeaponIndex < 0 || switchTime <= 0) {
        switching = false;
        Show(index);
        return true;
    }
    if (Weapon* w = CurrentWeapon()) {
        w->armed = false;
        w->shooting = false;
    }
    _pendingIndex = index;
    // Choosing another weapon in the middle of a switch restarts the full switchTime.
    _switchStart = Time::time();
    _swapped = false;
    switching = true;
    return true;
}

bool WeaponManager::SelectNext() {
    if (weaponCount() < 2) return false;
    int from = switching ? _pendingIndex : currentWeaponIndex;
    return SelectWeapon((from + 1) % weaponCount());
}

bool WeaponManager::SelectPrevious() {
    if (weaponCount() < 2) return false;
    int from = switching ? _pendingIndex : currentWeaponIndex;
    // Adding the count keeps the remainder from going negative: from 0 of 3 weapons, (0 - 1 + 3) %
    // 3 gives 2.
    return SelectWeapon((from - 1 + weaponCount()) % weaponCount());
}

void WeaponManager::ReadInput() {
    const KitInputNames& in = KitSettings().input;
    selectNextPress = KitButtonDown(in.nextWeapon);
    selectPrevPress = KitButtonDown(in.previousWeapon);
    selectIndexPress = -1;
    const int slots = static_cast<int>(in.selectWeapon.size());
    for (int i = 0; i < slots && i < weaponCount(); ++i)
        if (KitButtonDown(in.selectWeapon[static_cast<size_t>(i)])) selectIndexPress = i;
}

void WeaponManager::Update() {
    if (readInput) ReadInput();
    if (Time::timeScale() > 0) {
        if (selectIndexPress >= 0) SelectWeapon(selectIndexPress);
        else if (selectNextPress) SelectNext();
        else if (selectPrevPress) SelectPrevious();
    }

    if (switching) {
        float t = Time::time() - _switchStart;
        // With switchTime 0.5 the objects swap at 0.25 s and the new weapon is armed at 0.5 s. A
        // long frame can pass both marks in one Update, so the swap must come first for
        // CurrentWeapon below to be the new weapon.
        if (!_swapped && t >= switchTime * 0.5f) {
            _swapped = true;
            for (int i = 0; i < weaponCount(); ++i)
                if (Weapon* w = weapons[static_cast<size_t>(i)].get()) {
                    w->gameObject().SetActive(i == _pendingIndex);
                    w->armed = false;
                }
            currentWeaponIndex = _pendingIndex;
        }
        if (t >= switchTime) {
            switching = false;
            if (Weapon* w = CurrentWeapon()) w->armed = true;
            weaponChanged.Raise(*this, currentWeaponIndex);
        }
    }

    Weapon* w = CurrentWeapon();
    // Aiming drops out during a switch. A true aim also guarantees that w is set, which the field
    // of view line relies on.
    const bool aim = zoomed && w && w->canZoom && !switching;
    if (w) w->zoomed = aim;
    if (PlayerWalker* walk = walker.get()) walk->zoomed = aim;
    if (MouseLook* look = mouseLook.get()) look->zoomed = aim;
    if (CameraControl* cc = cameraControl.get()) cc->SetZoomFieldOfView(aim ? w->zoomFieldOfView : 0.0f);
}

}  // namespace hf
