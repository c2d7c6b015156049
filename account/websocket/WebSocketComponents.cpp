/*
 * Binds field names to members of the two server types in the data registry. SocketServer names
 * the general server as its base, so it lists just the three port fields it adds itself.
 */
#include "account/websocket/WebSocketComponents.h"

#include "account/websocket/WebSocketServer.h"
#include "engine/data/Registry.h"

void RegisterWebSocketComponents() {
    using Server = WebSocketServer::WebSocketServer;
    hf::Registry::Register<Server>("WebSocketServer")
        .Field("address", &Server::address)
        .Field("port", &Server::port)
        .Field("allowedOrigin", &Server::allowedOrigin);
    hf::Registry::Register<SocketServer>("SocketServer")
        .Base<Server>()
        .Field("serverPort", &SocketServer::serverPort)
        .Field("portRangeStart", &SocketServer::portRangeStart)
        .Field("portRangeEnd", &SocketServer::portRangeEnd);
}
