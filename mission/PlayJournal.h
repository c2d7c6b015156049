#pragma once
// What notable things happened in one mission, counted by kind ("replay", "rocket_fired",
// "crate_broken", "sound:Pain", ...): the play journal a headless run can write beside its
// summary, so a test can see that the shipped content really reaches each behaviour. Code
// that sees a thing happen counts it; a kind that never happened is simply absent.
#include <map>
#include <string>
#include <string_view>

#include "engine/core/World.h"

namespace hf {

class PlayJournal {
public:
    static void Count(std::string_view kind, int n = 1) {
        auto& counts = Get()._counts;
        auto it = counts.find(kind);
        if (it == counts.end()) it = counts.emplace(std::string(kind), 0).first;
        it->second += n;
    }
    static int CountOf(std::string_view kind) {
        const auto& counts = Get()._counts;
        auto it = counts.find(kind);
        return it == counts.end() ? 0 : it->second;
    }
    // Sorted by kind, so the written journal is stable from run to run.
    static const std::map<std::string, int, std::less<>>& Counts() { return Get()._counts; }
    static void Reset() { Get()._counts.clear(); }

private:
    // The current world's: a mission's journal starts with its world.
    static PlayJournal& Get() {
        if (World* w = World::current()) return w->Service<PlayJournal>();
        static PlayJournal outsideAnyWorld;
        return outsideAnyWorld;
    }
    std::map<std::string, int, std::less<>> _counts;
};

}  // namespace hf
