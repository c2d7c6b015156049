/*
 * Ties the names used in data to the C++ members of three components: each Register call names a
 * type, and each chained Field call pairs a key with a pointer to the member it stands for. It
 * creates no component and keeps no state of its own. The strings are what data refers to, so a
 * member can be renamed freely while its key stays, but a changed key no longer matches data
 * written with the old one.
 */
#include "engine/data/Registry.h"
#include "engine/kit/BulletTimeCamera.h"
#include "engine/kit/PlayerWalker.h"
#include "engine/kit/ScopeView.h"
#include "engine/kit/SniperKit.h"
#include "engine/kit/TracerRenderer.h"
#include "engine/render/Camera.h"

namespace hf {

void RegisterSniperKitComponents() {
    // infoText is not listed, so it is set from code and not through this table.
    Registry::Register<ScopeView>("ScopeView")
        .Field("zoomLevels", &ScopeView::zoomLevels)
        .Field("zoomIndex", &ScopeView::zoomIndex)
        .Field("scopeCamera", &ScopeView::scopeCamera)
        .Field("walker", &ScopeView::walker)
        .Field("hideWhileScoped", &ScopeView::hideWhileScoped)
        .Field("swayAmount", &ScopeView::swayAmount)
        .Field("swaySpeed", &ScopeView::swaySpeed)
        .Field("swayHeldFactor", &ScopeView::swayHeldFactor)
        .Field("showZoomSlider", &ScopeView::showZoomSlider);
    Registry::Register<BulletTimeCamera>("BulletTimeCamera")
        .Field("followDistance", &BulletTimeCamera::followDistance)
        .Field("followHeight", &BulletTimeCamera::followHeight)
        .Field("followSide", &BulletTimeCamera::followSide)
        .Field("followSharpness", &BulletTimeCamera::followSharpness)
        .Field("orbitRadius", &BulletTimeCamera::orbitRadius)
        .Field("orbitHeight", &BulletTimeCamera::orbitHeight)
        .Field("orbitSpeed", &BulletTimeCamera::orbitSpeed);
    Registry::Register<TracerRenderer>("TracerRenderer")
        .Field("length", &TracerRenderer::length)
        .Field("width", &TracerRenderer::width)
        .Field("color", &TracerRenderer::color)
        .Field("fadeTime", &TracerRenderer::fadeTime)
        .Field("realTime", &TracerRenderer::realTime);
}

}  // namespace hf
