#include "engine/render/MeshRenderer.h"

#include <set>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/TextureLibrary.h"

namespace hf {

const Texture* Material::ResolveTexture() const {
    if (mainTexture) return mainTexture.get();
    if (texture.empty()) return nullptr;
    return TextureLibrary::Get(texture).get();
}

Mesh* MeshFilter::Resolve() {
    // A name from the scene file wins until code hands over a mesh with SetMesh.
    if (!mesh.empty() && mesh != _resolvedName) {
        _resolvedName = mesh;
        sharedMesh = MeshLibrary::Get(mesh);
        // A misspelt name draws nothing; say so once per name rather than every frame.
        if (!sharedMesh && World::FirstReport("MeshFilter mesh:" + mesh))
            Log::Warning("MeshFilter on '" + gameObject().name() + "': unknown mesh '" + mesh + "', nothing is drawn");
    }
    return sharedMesh.get();
}

void MeshFilter::SetMesh(std::shared_ptr<Mesh> m) {
    sharedMesh = std::move(m);
    mesh.clear();
    _resolvedName.clear();
}

bool MeshRenderer::isVisible() const {
    const RenderPipeline* p = RenderPipeline::Current();
    return p && _visibleFrame != 0 && _visibleFrame == p->framesRendered();
}

void MeshRenderer::OnEnable() {
    if (RenderPipeline* p = RenderPipeline::Current()) p->Add(this);
}

void MeshRenderer::OnDisable() {
    if (RenderPipeline* p = RenderPipeline::Current()) p->Remove(this);
}

}  // namespace hf
