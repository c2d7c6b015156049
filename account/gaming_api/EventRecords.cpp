/*
 * Fills a protobuf EventData message and serializes it; for the request body the bytes are then
 * base64-encoded, because raw protobuf bytes cannot be placed in a text field as they are.
 */
#include "account/gaming_api/EventRecords.h"

#include "engine/platform/Crypto.h"
#include "gamingsdk/eventuid.pb.h"

namespace Quarlo {

std::string SerializeEventData(std::string_view eventType, int32_t score, std::string_view transId) {
    EventData event;
    event.set_event_type(std::string(eventType));
    event.set_score(score);
    event.set_trans_id(std::string(transId));
    return event.SerializeAsString();
}

ProtoBufData MakeProtoBufData(std::string_view eventType, int32_t score, std::string_view transId) {
    return ProtoBufData{hf::Crypto::Base64Encode(std::string_view(SerializeEventData(eventType, score, transId)))};
}

}  // namespace Quarlo
