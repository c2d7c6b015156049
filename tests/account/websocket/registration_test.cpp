/*
 * Builds a socket server object from a JSON template and checks which settings the template
 * decides and which the server picks itself.
 */
#include <gtest/gtest.h>

#include "account/websocket/WebSocketComponents.h"
#include "account/websocket/WebSocketServer.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"

using namespace hf;

TEST(WebSocketRegistration, ATemplateConfiguresTheSocketServer) {
    RegisterWebSocketComponents();
    World world;
    std::string error;
    Prefab prefab = Prefabs::FromJsonText("SocketServerTest", R"({"root": {"name": "SocketServer", "components": [
        {"type": "SocketServer", "address": "127.0.0.1", "port": 1,
         "allowedOrigin": "https://login.example.test"}]}})", &error);
    ASSERT_TRUE(prefab) << error;
    GameObject* g = Instantiate(prefab);
    ASSERT_NE(g, nullptr);
    auto* server = g->GetComponent<SocketServer>();
    // Fatal, unlike the checks below, because they dereference this pointer.
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->allowedOrigin, "https://login.example.test");
    EXPECT_EQ(server->address, "127.0.0.1");
    // The template's port 1 would fail this bound. The world is never stepped, so the port is
    // already settled before the first frame.
    EXPECT_GE(server->port, 8000);  // chosen when created, over the template's value
    EXPECT_EQ(server->port, server->serverPort);
}
