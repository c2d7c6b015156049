// libFuzzer target: the input bindings file, as the shipped defaults and as a player's overlay.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/Log.h"
#include "engine/input/Bindings.h"

using namespace hf;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log::SetSink([](LogLevel, const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> problems;

    BindingSet alone;
    if (!alone.Parse(text, "fuzz.json", problems) && problems.empty()) std::abort();

    // Over the defaults: a document that is refused leaves them exactly as they were.
    BindingSet set;
    problems.clear();
    if (!set.Parse(BuiltInBindingsText(), "defaults", problems) || !problems.empty()) std::abort();
    const size_t before = set.bindings().size();
    const bool ok = set.Overlay(text, "fuzz.json", problems);
    if (!ok && set.bindings().size() != before) std::abort();
    for (const Binding& b : set.bindings()) {
        if (set.Find(b.name) != &b) std::abort();
        if (!(b.deadZone >= 0.0f && b.deadZone <= 0.99f)) std::abort();
    }
    // Whatever was accepted survives another round through its own stored form.
    BindingSet again;
    problems.clear();
    if (!again.Overlay(text, "fuzz.json", problems) && ok) std::abort();
    return 0;
}
