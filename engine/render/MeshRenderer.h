#pragma once
// Mesh components. A MeshFilter names the mesh (a primitive such as "box", or one registered
// in the mesh library); the MeshRenderer next to it draws it with its material, scaled and
// placed by the object's transform. Models are composed of several such objects in a
// template: a truck is a "box" body, four "cylinder" wheels and a "box" cab.
#include <memory>
#include <string>

#include "engine/core/Bounds.h"
#include "engine/core/Object.h"
#include "engine/render/Material.h"

namespace hf {

class Mesh;

class MeshFilter : public Component {
public:
    std::string mesh;                   // library name
    std::shared_ptr<Mesh> sharedMesh;   // set by code (terrain, composed models); wins over the name

    // The mesh to draw, resolving the name on first use; null when there is none.
    Mesh* Resolve();
    void SetMesh(std::shared_ptr<Mesh> m);

private:
    std::string _resolvedName;
};

class MeshRenderer : public Component {
public:
    Material material;
    // Off hides the mesh without disabling the component's other uses.
    bool visible = true;
    // Drawn into the sun's shadow map (opaque surfaces only).
    bool castShadows = true;

    // World-space bounds as of the last frame this renderer was considered for drawing.
    const Bounds& bounds() const { return _worldBounds; }
    // Whether any camera drew it in the last rendered frame.
    bool isVisible() const;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class RenderPipeline;
    friend struct RenderInternals;
    int _registryIndex = -1;
    uint64_t _transformVersion = 0;
    const Mesh* _boundsMesh = nullptr;
    Matrix4x4 _localToWorld;
    Bounds _worldBounds;
    float _normalMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    int _visibleFrame = 0;
};

}  // namespace hf
