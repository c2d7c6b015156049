// The EventData wire format and the two JSON event bodies.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "account/gaming_api/EventRecords.h"
#include "engine/platform/Crypto.h"
#include "gamingsdk/eventuid.pb.h"

using namespace Quarlo;

namespace {
std::string Hex(const std::string& bytes) { return hf::Crypto::ToHex(hf::Crypto::AsBytes(bytes)); }
}  // namespace

TEST(EventDataWire, EncodesFieldsInOrderAndSkipsDefaults) {
    struct Case {
        std::string eventType;
        int32_t score;
        std::string transId;
        std::string hex;
    };
    const Case cases[] = {
        {"", 0, "", ""},
        {"xp", 0, "", "0a027870"},
        {"", 150, "", "109601"},
        {"", -1, "", "10ffffffffffffffffff01"},  // ten varint bytes, as for every negative int32
        {"", 0, "t1", "1a027431"},
        {"xp", 300, "t1", "0a027870" "10ac02" "1a027431"},
    };
    for (const auto& c : cases) EXPECT_EQ(Hex(SerializeEventData(c.eventType, c.score, c.transId)), c.hex) << c.hex;

    // A 200-byte transaction id needs a two-byte length varint.
    std::string longId(200, 'a');
    std::string bytes = SerializeEventData("", 0, longId);
    EXPECT_EQ(Hex(bytes.substr(0, 3)), "1ac801");
    EXPECT_EQ(bytes.size(), 203u);
}

TEST(EventDataWire, ReadsTagsInAnyOrderAndKeepsUnknownFields) {
    // trans_id, then an unknown varint field 7 (0x38 0x05), an unknown string field 9, then event_type and score.
    const std::string wire = std::string("\x1a\x02t1", 4) + std::string("\x38\x05", 2) +
                             std::string("\x4a\x03" "abc", 5) + std::string("\x0a\x02xp", 4) + std::string("\x10\x07", 2);
    EventData event;
    ASSERT_TRUE(event.ParseFromString(wire));
    EXPECT_EQ(event.event_type(), "xp");
    EXPECT_EQ(event.score(), 7);
    EXPECT_EQ(event.trans_id(), "t1");

    // Known fields come out in field order; the unknown ones follow, as they were read.
    std::string out = event.SerializeAsString();
    EXPECT_EQ(Hex(out), "0a027870" "1007" "1a027431" "3805" "4a03616263");

    EventData again;
    ASSERT_TRUE(again.ParseFromString(out));
    EXPECT_EQ(again.SerializeAsString(), out);
    EXPECT_EQ(again.GetReflection()->GetUnknownFields(again).field_count(), 2);
}

TEST(EventDataWire, DescriptorMatchesTheSchema) {
    const auto* d = EventData::descriptor();
    EXPECT_EQ(d->file()->name(), "gamingsdk/eventuid.proto");
    EXPECT_EQ(d->file()->package(), "");
    ASSERT_EQ(d->field_count(), 3);
    EXPECT_EQ(d->FindFieldByNumber(1)->name(), "event_type");
    EXPECT_EQ(d->FindFieldByNumber(2)->name(), "score");
    EXPECT_EQ(d->FindFieldByNumber(2)->type(), google::protobuf::FieldDescriptor::TYPE_INT32);
    EXPECT_EQ(d->FindFieldByNumber(3)->name(), "trans_id");
}

TEST(EventBodies, ProtoBufDataCarriesStandardBase64) {
    EXPECT_EQ(ToJsonText(MakeProtoBufData("", 0, "")), R"({"data":""})");

    // 0a 02 78 70 10 01 -> "CgJ4cBAB"; one byte more forces "=" fill.
    EXPECT_EQ(*MakeProtoBufData("xp", 1, "").data, "CgJ4cBAB");
    std::string padded = *MakeProtoBufData("xp", 1, "ab").data;  // 10 bytes
    EXPECT_EQ(padded.substr(padded.size() - 2), "==");
    auto decoded = hf::Crypto::Base64Decode(padded);
    ASSERT_TRUE(decoded);
    EventData event;
    ASSERT_TRUE(event.ParseFromString(hf::Crypto::ToString(*decoded)));
    EXPECT_EQ(event.trans_id(), "ab");

    auto played = nlohmann::json::parse(ToJsonText(GameEventLogData{"UE", 120}));
    EXPECT_EQ(played, (nlohmann::json{{"event_type", "UE"}, {"score", 120}}));
    EXPECT_EQ(nlohmann::json::parse(ToJsonText(GameEventLogData{})), (nlohmann::json{{"score", 0}}));
}
