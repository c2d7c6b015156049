#pragma once
// Records the gaming API and the profile API exchange, and the static store of what they
// returned. JSON keys are the property names; absent members are not written.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "account/http/JsonText.h"

namespace Quarlo {

using OptString = std::optional<std::string>;

struct GameInfoPayload {
    OptString id;                 // the game's id on the platform
    OptString xp_generated_type;  // event type under which XP is logged
    bool operator==(const GameInfoPayload&) const = default;
};

struct GameInfo {
    std::optional<GameInfoPayload> payload;
    bool operator==(const GameInfo&) const = default;
};

struct GameEventLogData {
    OptString event_type;
    int32_t score = 0;
    bool operator==(const GameEventLogData&) const = default;
};

// Standard base64 of a serialized EventData.
struct ProtoBufData {
    OptString data;
    bool operator==(const ProtoBufData&) const = default;
};

struct ResourceBucketData {
    OptString event_type;  // the resource id
    OptString content;     // the value to store
    bool operator==(const ResourceBucketData&) const = default;
};

struct ResourceBucketPayload {
    OptString resource_bucket;
    bool operator==(const ResourceBucketPayload&) const = default;
};

struct GetResourceBucketData {
    std::optional<ResourceBucketPayload> payload;
    bool operator==(const GetResourceBucketData&) const = default;
};

struct DeleteIdentifier {
    OptString Identifier;  // the game's product name
    bool operator==(const DeleteIdentifier&) const = default;
};

// Answers the game only passes on: kept whole, as the compact JSON text of the object.
struct Leaderboard {
    std::string json = "{}";
    bool operator==(const Leaderboard&) const = default;
};
struct XPLeaderboardData {
    std::string json = "{}";
    bool operator==(const XPLeaderboardData&) const = default;
};
struct PlayerGameStats {
    std::string json = "{}";
    bool operator==(const PlayerGameStats&) const = default;
};

void to_json(nlohmann::json& j, const GameInfoPayload& v);
void from_json(const nlohmann::json& j, GameInfoPayload& v);
void to_json(nlohmann::json& j, const GameInfo& v);
void from_json(const nlohmann::json& j, GameInfo& v);
void to_json(nlohmann::json& j, const GameEventLogData& v);
void from_json(const nlohmann::json& j, GameEventLogData& v);
void to_json(nlohmann::json& j, const ProtoBufData& v);
void from_json(const nlohmann::json& j, ProtoBufData& v);
void to_json(nlohmann::json& j, const ResourceBucketData& v);
void from_json(const nlohmann::json& j, ResourceBucketData& v);
void to_json(nlohmann::json& j, const ResourceBucketPayload& v);
void from_json(const nlohmann::json& j, ResourceBucketPayload& v);
void to_json(nlohmann::json& j, const GetResourceBucketData& v);
void from_json(const nlohmann::json& j, GetResourceBucketData& v);
void to_json(nlohmann::json& j, const DeleteIdentifier& v);
void from_json(const nlohmann::json& j, DeleteIdentifier& v);
void to_json(nlohmann::json& j, const Leaderboard& v);
void from_json(const nlohmann::json& j, Leaderboard& v);
void to_json(nlohmann::json& j, const XPLeaderboardData& v);
void from_json(const nlohmann::json& j, XPLeaderboardData& v);
void to_json(nlohmann::json& j, const PlayerGameStats& v);
void from_json(const nlohmann::json& j, PlayerGameStats& v);

// What the gaming API returned, kept for the session.
class GameApiDataManager {
public:
    // The game info; an empty one is created and stored when there is none.
    static Quarlo::GameInfo& GameInfo();
    static void SetGameInfo(std::optional<Quarlo::GameInfo> info) { _gameInfo = std::move(info); }
    static bool HasGameInfo() { return _gameInfo.has_value(); }
    // payload.id, or "" without game info or payload.
    static std::string GameId();

    static inline std::optional<PlayerGameStats> _playerGameInfo;
    static inline std::optional<Quarlo::Leaderboard> _leaderboard;
    static inline std::optional<XPLeaderboardData> _xpLeaderboardData;

    static void Reset();

private:
    static inline std::optional<Quarlo::GameInfo> _gameInfo;
};

}  // namespace Quarlo
