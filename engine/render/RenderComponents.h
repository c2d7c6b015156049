#pragma once
// Registers the render module's components and their data fields with the data registry, so
// scene and template files can name them: Camera, MeshFilter, MeshRenderer (with an inline
// material), Light, RenderSettings, Terrain.
namespace hf {

void RegisterRenderComponents();

}  // namespace hf
