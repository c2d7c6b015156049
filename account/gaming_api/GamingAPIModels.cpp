/*
 * Converts the records to and from JSON objects and holds the static store of what the server
 * returned. Writers start an empty object and add members under the keys the readers take back, so
 * a renamed key has to change in both functions of a pair. Answers that are only passed on skip
 * this mapping and travel as whole JSON text. The instantiations at the end expose the conversions
 * as ToJsonText and FromJsonText.
 */
#include "account/gaming_api/GamingAPIModels.h"

#include "account/http/JsonTextImpl.h"

namespace Quarlo {

using detail::Put;
using detail::Take;

// Starting from an object matters when no member is set: the text is then {} and not null, which
// FromJsonText would read as no record.
void to_json(nlohmann::json& j, const GameInfoPayload& v) {
    j = nlohmann::json::object();
    Put(j, "id", v.id);
    Put(j, "xp_generated_type", v.xp_generated_type);
}
void from_json(const nlohmann::json& j, GameInfoPayload& v) {
    Take(j, "id", v.id);
    Take(j, "xp_generated_type", v.xp_generated_type);
}

void to_json(nlohmann::json& j, const GameInfo& v) {
    j = nlohmann::json::object();
    Put(j, "payload", v.payload);
}
void from_json(const nlohmann::json& j, GameInfo& v) { Take(j, "payload", v.payload); }

void to_json(nlohmann::json& j, const GameEventLogData& v) {
    j = nlohmann::json::object();
    Put(j, "event_type", v.event_type);
    // The score is not optional, so it is written even when it is 0.
    j["score"] = v.score;
}
void from_json(const nlohmann::json& j, GameEventLogData& v) {
    Take(j, "event_type", v.event_type);
    Take(j, "score", v.score);
}

void to_json(nlohmann::json& j, const ProtoBufData& v) {
    j = nlohmann::json::object();
    Put(j, "data", v.data);
}
void from_json(const nlohmann::json& j, ProtoBufData& v) { Take(j, "data", v.data); }

void to_json(nlohmann::json& j, const ResourceBucketData& v) {
    j = nlohmann::json::object();
    Put(j, "event_type", v.event_type);
    Put(j, "content", v.content);
}
void from_json(const nlohmann::json& j, ResourceBucketData& v) {
    Take(j, "event_type", v.event_type);
    Take(j, "content", v.content);
}

void to_json(nlohmann::json& j, const ResourceBucketPayload& v) {
    j = nlohmann::json::object();
    Put(j, "resource_bucket", v.resource_bucket);
}
void from_json(const nlohmann::json& j, ResourceBucketPayload& v) { Take(j, "resource_bucket", v.resource_bucket); }

void to_json(nlohmann::json& j, const GetResourceBucketData& v) {
    j = nlohmann::json::object();
    Put(j, "payload", v.payload);
}
void from_json(const nlohmann::json& j, GetResourceBucketData& v) { Take(j, "payload", v.payload); }

void to_json(nlohmann::json& j, const DeleteIdentifier& v) {
    j = nlohmann::json::object();
    Put(j, "Identifier", v.Identifier);
}
void from_json(const nlohmann::json& j, DeleteIdentifier& v) { Take(j, "Identifier", v.Identifier); }

namespace {
// Parsing runs with exceptions off: text such as abc gives a discarded value, which is replaced by
// an empty object, so the writers below don't throw on bad text.
void WholeToJson(nlohmann::json& j, const std::string& text) {
    j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) j = nlohmann::json::object();
}
}  // namespace

void to_json(nlohmann::json& j, const Leaderboard& v) { WholeToJson(j, v.json); }
void from_json(const nlohmann::json& j, Leaderboard& v) { v.json = j.dump(); }
void to_json(nlohmann::json& j, const XPLeaderboardData& v) { WholeToJson(j, v.json); }
void from_json(const nlohmann::json& j, XPLeaderboardData& v) { v.json = j.dump(); }
void to_json(nlohmann::json& j, const PlayerGameStats& v) { WholeToJson(j, v.json); }
void from_json(const nlohmann::json& j, PlayerGameStats& v) { v.json = j.dump(); }

// Even a plain read through this makes HasGameInfo() true. The reference points into the store and
// must not be used after Reset().
Quarlo::GameInfo& GameApiDataManager::GameInfo() {
    if (!_gameInfo) _gameInfo.emplace();
    return *_gameInfo;
}

// Tests each level before going deeper and creates nothing, so HasGameInfo() stays as it was.
std::string GameApiDataManager::GameId() {
    if (!_gameInfo || !_gameInfo->payload || !_gameInfo->payload->id) return "";
    return *_gameInfo->payload->id;
}

void GameApiDataManager::Reset() {
    _gameInfo.reset();
    _playerGameInfo.reset();
    _leaderboard.reset();
    _xpLeaderboardData.reset();
}

// Code that sees only JsonText.h links against these instantiations. A new record needs its own
// line below, or its use elsewhere fails at link time.
#define HF_JSON_RECORD(T)                         \
    template std::string ToJsonText<T>(const T&); \
    template std::optional<T> FromJsonText<T>(std::string_view, std::string*);
HF_JSON_RECORD(GameInfoPayload)
HF_JSON_RECORD(GameInfo)
HF_JSON_RECORD(GameEventLogData)
HF_JSON_RECORD(ProtoBufData)
HF_JSON_RECORD(ResourceBucketData)
HF_JSON_RECORD(ResourceBucketPayload)
HF_JSON_RECORD(GetResourceBucketData)
HF_JSON_RECORD(DeleteIdentifier)
HF_JSON_RECORD(Leaderboard)
HF_JSON_RECORD(XPLeaderboardData)
HF_JSON_RECORD(PlayerGameStats)
#undef HF_JSON_RECORD

}  // namespace Quarlo
