#include "account/screen/AccountComponents.h"

#include "account/gaming_api/ApplicationFocusTracker.h"
#include "account/gaming_api/GamingAPIController.h"
#include "account/screen/SSOManager.h"
#include "account/sso/AuthManager.h"
#include "account/websocket/WebSocketComponents.h"
#include "engine/data/Registry.h"

namespace Quarlo {

void RegisterAccountComponents() {
    hf::Registry::RegisterEnum<ENV>("ENV", {{"staging", ENV::staging}, {"prod", ENV::prod}});
    hf::Registry::Register<GamingAPIController>("GamingAPIController")
        .Field("gameKey", &GamingAPIController::gameKey)
        .Field("clientId", &GamingAPIController::clientId)
        .Field("environment", &GamingAPIController::environment);
    SSO::RegisterAuthManager();
    hf::Registry::Register<ApplicationFocusTracker>("ApplicationFocusTracker");
    // The login socket's template names SocketServer; registering it here keeps one call for
    // the whole account client.
    RegisterWebSocketComponents();
    RegisterSSOManager();
}

}  // namespace Quarlo
