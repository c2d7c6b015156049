#pragma once
// The gaming API's event bodies: the protobuf EventData record (for XP) wrapped in
// ProtoBufData, and the plain JSON GameEventLogData (the played-time event).
// The generated protobuf header stays in the .cpp: it is heavy.
#include <cstdint>
#include <string>
#include <string_view>

#include "account/gaming_api/GamingAPIModels.h"

namespace Quarlo {

// Serialized bytes of EventData{event_type, score, trans_id}; default fields are not written.
std::string SerializeEventData(std::string_view eventType, int32_t score, std::string_view transId);
// ProtoBufData whose data is the standard base64 (with "=" fill) of those bytes.
ProtoBufData MakeProtoBufData(std::string_view eventType, int32_t score, std::string_view transId);

}  // namespace Quarlo
