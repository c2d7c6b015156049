/*
 * Turns normalized time into bone poses and keeps the table of named motions. A driver's Sample
 * reads the time from a MotionContext and writes to a Pose, which turns bone paths into indices
 * through its Resolver and records which slots were written. Keyed clips and registered functions
 * share this interface. Pose::Begin has to come before sampling: it supplies the resolver, without
 * which bone writes are dropped, and clears the previous sample.
 */
#include "engine/anim/Motion.h"

#include <algorithm>
#include <map>

#include "engine/anim/AnimatorController.h"
#include "engine/core/Log.h"

namespace hf {

float MotionContext::cycle() const {
    // Subtracting the floor of an infinite value would give NaN, so non-finite times read as the
    // start of the cycle.
    if (!std::isfinite(normalizedTime)) return 0.0f;
    // Using floor also wraps negative times forward: 2.25 gives 0.25, and -0.25 gives 0.75.
    if (loop) return normalizedTime - std::floor(normalizedTime);
    return Mathf::Clamp01(normalizedTime);
}

// ---- Pose ----------------------------------------------------------------------------------

void Pose::Begin(Resolver* resolver) {
    // The pose only borrows the resolver, which must stay alive for as long as bones are being
    // set.
    _resolver = resolver;
    // Resets just the slots the last sample wrote, so this must run before the list is cleared.
    // The bone array keeps its size for reuse.
    for (int i : _touched) _bones[static_cast<size_t>(i)] = Bone{};
    _touched.clear();
    _rootVelocity = Vector3::zero();
}

// Returns null without a resolver or for an unknown bone, and the setters then do nothing. The
// pointer is good only until the next call, since growing the array can move the bones.
Pose::Bone* Pose::Slot(std::string_view bone) {
    if (!_resolver) return nullptr;
    int idx = _resolver->ResolveBone(bone);
    if (idx < 0) return nullptr;
    if (static_cast<size_t>(idx) >= _bones.size()) _bones.resize(static_cast<size_t>(idx) + 1);
    Bone& b = _bones[static_cast<size_t>(idx)];
    // A bone is listed when neither flag is set yet, so one given both a rotation and a position
    // appears once. This relies on the caller setting a flag right after.
    if (!b.hasRotation && !b.hasPosition) _touched.push_back(idx);
    return &b;
}

void Pose::SetLocalRotation(std::string_view bone, const Quaternion& rotation) {
    if (Bone* b = Slot(bone)) {
        b->rotation = rotation;
        b->hasRotation = true;
    }
}

void Pose::SetLocalEulerAngles(std::string_view bone, const Vector3& degrees) {
    SetLocalRotation(bone, Quaternion::Euler(degrees));
}

void Pose::SetLocalPosition(std::string_view bone, const Vector3& position) {
    if (Bone* b = Slot(bone)) {
        b->position = position;
        b->hasPosition = true;
    }
}

// ---- Clips ---------------------------------------------------------------------------------

struct ClipDriver::Channel {
    enum class Property { Rotation, Position, RootVelocity };
    std::string path;
    Property property = Property::Rotation;
    std::vector<AnimationKey> keys;
    bool smooth = false;

    Vector3 At(float t) const {
        // Reading front is valid because the ClipDriver constructor drops channels without keys.
        // These two checks also leave t strictly between the ends, so the search below has a key
        // on either side.
        if (t <= keys.front().time) return keys.front().value;
        if (t >= keys.back().time) return keys.back().value;
        auto it = std::upper_bound(keys.begin(), keys.end(), t,
                                   [](float v, const AnimationKey& k) { return v < k.time; });
        const AnimationKey& a = *(it - 1);
        const AnimationKey& b = *it;
        float span = b.time - a.time;
        float f = span > 0.0f ? (t - a.time) / span : 1.0f;
        // Smoothstep: f = 0.25 becomes about 0.156, 0.5 stays 0.5, and motion slows down near both
        // keys.
        if (smooth) f = f * f * (3.0f - 2.0f * f);
        return Vector3::LerpUnclamped(a.value, b.value, f);
    }
};

ClipDriver::ClipDriver(const AnimationClip& clip) {
    for (const AnimationChannel& c : clip.channels) {
        if (c.keys.empty()) continue;
        auto ch = std::make_shared<Channel>();
        ch->path = c.path;
        ch->smooth = c.smooth;
        if (c.property == "rotation") ch->property = Channel::Property::Rotation;
        else if (c.property == "position") ch->property = Channel::Property::Position;
        else if (c.property == "rootVelocity") ch->property = Channel::Property::RootVelocity;
        else {
            Log::Warning("Animation channel '" + c.path + "': unknown property '" + c.property +
                         "' (expected rotation, position or rootVelocity); channel skipped");
            continue;
        }
        // The keys are copied, so later edits to the clip do not reach this driver; a new one has
        // to be built.
        ch->keys = c.keys;
        // A stable sort keeps keys with equal times in authored order, which lets two of them
        // describe an instant jump.
        std::stable_sort(ch->keys.begin(), ch->keys.end(),
                         [](const AnimationKey& a, const AnimationKey& b) { return a.time < b.time; });
        _channels.push_back(std::move(ch));
    }
}

// Also true when the clip had channels but all of them were skipped.
bool ClipDriver::empty() const { return _channels.empty(); }

void ClipDriver::Sample(const MotionContext& context, Pose& pose) {
    float t = context.cycle();
    for (auto& c : _channels) {
        Vector3 v = c->At(t);
        switch (c->property) {
            // Keys are interpolated as Euler degrees before conversion, so going from 0 to 360
            // makes a full turn instead of standing still.
            case Channel::Property::Rotation: pose.SetLocalEulerAngles(c->path, v); break;
            case Channel::Property::Position: pose.SetLocalPosition(c->path, v); break;
            // Root velocity is a single value per pose, so with several such channels the last one
            // wins.
            case Channel::Property::RootVelocity: pose.SetRootVelocity(v); break;
        }
    }
}

// ---- Named motions -------------------------------------------------------------------------

namespace {
std::map<std::string, std::shared_ptr<PoseDriver>, std::less<>>& Table() {
    // Created on first use, so motions can be registered from other static initialisers. The
    // transparent comparator lets Find search by string_view without building a string.
    static std::map<std::string, std::shared_ptr<PoseDriver>, std::less<>> t;
    return t;
}

class FunctionDriver final : public PoseDriver {
public:
    explicit FunctionDriver(MotionFunction f) : _f(std::move(f)) {}
    void Sample(const MotionContext& c, Pose& p) override { _f(c, p); }

private:
    MotionFunction _f;
};
}  // namespace

void Motions::Register(std::string name, std::shared_ptr<PoseDriver> driver) {
    if (!driver) {
        Log::Warning("Motions::Register('" + name + "'): no driver given; ignored");
        return;
    }
    // Registering a name again replaces its driver. Whoever already holds the old one through a
    // shared_ptr keeps it.
    Table()[std::move(name)] = std::move(driver);
}

void Motions::Register(std::string name, MotionFunction function) {
    // Calling an empty std::function throws, so it is turned away here instead of failing during
    // sampling.
    if (!function) {
        Log::Warning("Motions::Register('" + name + "'): no function given; ignored");
        return;
    }
    Register(std::move(name), std::make_shared<FunctionDriver>(std::move(function)));
}

std::shared_ptr<PoseDriver> Motions::Find(std::string_view name) {
    auto& t = Table();
    auto it = t.find(name);
    return it == t.end() ? nullptr : it->second;
}

std::vector<std::string> Motions::Names() {
    std::vector<std::string> out;
    // The map is ordered, so names come out sorted.
    for (auto& [n, d] : Table()) out.push_back(n);
    return out;
}

}  // namespace hf
