#pragma once
// A rifle scope: narrows a camera's field of view by the selected magnification, draws the
// scope overlay (a black surround with a ranging reticle) over the screen, and sways the
// view with the shooter's breath; holding the breath (the walker's hold-breath input) calms
// the sway to swayHeldFactor of itself. Real time drives the sway, so slow motion keeps it.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"

namespace hf {

class Camera;
class MeshRenderer;
class PlayerWalker;
class Texture;

class ScopeView : public Component {
public:
    std::vector<float> zoomLevels{4.0f, 8.0f};  // magnifications
    int zoomIndex = 0;
    Ref<Camera> scopeCamera;      // the main camera when absent
    Ref<PlayerWalker> walker;     // whose breath steadies the aim; found on the player when absent
    Ref<GameObject> hideWhileScoped;  // the weapon model, say: its renderers are off while scoped
    float swayAmount = 0.35f;     // degrees at full breath
    float swaySpeed = 0.8f;       // cycles per second
    float swayHeldFactor = 0.08f;
    bool showZoomSlider = true;   // the magnification read-out
    std::string infoText;         // a line under the read-out (the game's zero distance)

    bool scoped() const { return _scoped; }
    // Switches the scope on after delay seconds of game time, or off at once (delay ignored).
    void SetScope(bool on, float delay);
    void ShowZoomSlider(bool show) { showZoomSlider = show; }
    // Next magnification, wrapping round; the view follows at once while scoped.
    void CycleZoom();
    // Steps the magnification up (+) or down (-), held at the first and the last.
    void StepZoom(int steps);
    float magnification() const;
    // The scope's view is up (switched on, past its delay, not suspended).
    bool applied() const { return _applied; }
    // While suspended the scope looks switched off (view and overlay) and comes back after.
    void SetSuspended(bool suspended);
    bool suspended() const { return _suspended; }
    // Degrees of sway applied this frame (pitch, yaw).
    Vector2 currentSway() const { return _sway; }
    // The overlay texture: transparent inside the circle, black outside, with the reticle.
    static std::shared_ptr<Texture> MakeOverlay(int size);

    void Update() override;
    void LateUpdate() override;
    void OnGUI() override;
    void OnDisable() override;

private:
    Camera* TheCamera() const;
    void Apply(bool on);
    void RemoveSway();
    void HoldFieldOfView(Camera* c, float fov);  // 0: back to the base view
    void HideModel(bool hide);
    std::vector<Ref<MeshRenderer>> _hidden;
    bool _scoped = false;
    bool _applied = false;
    bool _suspended = false;
    float _pendingAt = -1;
    float _baseFov = 60;
    Vector2 _sway;
    Quaternion _swayRot = Quaternion::identity();
    Quaternion _lastSet = Quaternion::identity();
    std::shared_ptr<Texture> _overlay;
};

}  // namespace hf
