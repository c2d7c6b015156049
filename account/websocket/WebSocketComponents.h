#pragma once
// Registers the socket server's scene fields (address, port, allowedOrigin) with the data registry.
void RegisterWebSocketComponents();
