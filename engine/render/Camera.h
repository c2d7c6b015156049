#pragma once
// A camera renders the scene from its transform (looking along +Z, Y up) into a part of the
// screen. Several cameras may be enabled at once; they draw in order of depth (lowest first),
// so a weapon camera with a higher depth draws over the world camera. Field of view changes
// take effect the same frame (scope zoom).
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Ray.h"

namespace hf {

// Values as game engines number them, so scene files carry over.
enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

class Camera : public Component {
public:
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    float depth = 0.0f;
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
    Rect rect{0, 0, 1, 1};  // viewport, fractions of the screen, origin bottom-left
    bool orthographic = false;
    float orthographicSize = 5.0f;  // half the view height, world units
    int cullingMask = -1;           // layers drawn

    // The first enabled camera tagged "MainCamera", else null.
    static Camera* main();
    // Enabled cameras on active objects, in draw order (depth, then age).
    static std::vector<Camera*> allCameras();

    Rect pixelRect() const;  // in screen pixels
    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const;

    Matrix4x4 projectionMatrix() const;
    Matrix4x4 worldToCameraMatrix() const;  // OpenGL view space (looks down -Z)
    Matrix4x4 viewProjectionMatrix() const { return projectionMatrix() * worldToCameraMatrix(); }

    // Screen points are pixels from the bottom-left; z is the distance in front of the camera.
    Vector3 WorldToScreenPoint(const Vector3& world) const;
    Vector3 ScreenToWorldPoint(const Vector3& screen) const;
    // Viewport points are 0..1 across the camera's rect.
    Vector3 WorldToViewportPoint(const Vector3& world) const;
    Vector3 ViewportToWorldPoint(const Vector3& viewport) const;
    Ray ScreenPointToRay(const Vector2& screen) const;
    Ray ViewportPointToRay(const Vector2& viewport) const;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class RenderPipeline;
    uint64_t _order = 0;
};

}  // namespace hf
