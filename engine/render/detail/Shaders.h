#pragma once
// Private to the render module: GLSL bodies (the version line is added by gl::BuildProgram).
// The mesh program is built three times with a surface define: the standard lit or unlit
// surface, splatted terrain (SURFACE_TERRAIN) and water (SURFACE_WATER).
namespace hf::detail::shaders {

extern const char* const kMeshVs;
extern const char* const kMeshFs;
extern const char* const kShadowFs;
extern const char* const kSpriteVs;
extern const char* const kSpriteFs;
extern const char* const kFogFunction;
extern const char* const kSkyVs;
extern const char* const kSkyFs;
extern const char* const kPostVs;
extern const char* const kFxaaFs;

}  // namespace hf::detail::shaders
