/*
 * Turns a list of control points into a smooth curve that can be travelled at even speed, and
 * fires events as the points are passed. Rebuild samples the curve into a table of running length;
 * PositionAt searches that table to turn a distance into a segment and a parameter, which Evaluate
 * turns into a point. Update advances the distance, places the object and then fires the points
 * just covered. Position queries read the cached points and table, so moved control points count
 * only after another Rebuild.
 */
#include "engine/kit/SplinePathMover.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace hf {

namespace {
// The table relies on this fixed count: entry k belongs to segment k / 48, so Rebuild and
// PositionAt must use the same value.
constexpr int kSamplesPerSegment = 48;

// Knot spacing of the centripetal form: square root of the chord. Coincident points get a
// tiny spacing instead of a division by zero.
float Knot(const Vector3& a, const Vector3& b) { return std::max(std::sqrt(Vector3::Distance(a, b)), 1e-3f); }

// Gives a at ta and b at tb, and extrapolates outside them, which Evaluate needs for its outer
// pairs. ta and tb must differ; the minimum spacing in Knot sees to that.
Vector3 Blend(const Vector3& a, const Vector3& b, float ta, float tb, float t) {
    return a * ((tb - t) / (tb - ta)) + b * ((t - ta) / (tb - ta));
}
}  // namespace

// SetDistance fires nothing, so a point lying exactly at the start distance is fired by the empty
// interval at the end, and only when playing begins at once.
void SplinePathMover::Start() {
    Rebuild();
    _pass = 0;
    _firedThisPass.assign(_pointDist.size(), false);
    SetDistance(startDistance);
    _playing = playOnStart;
    if (_playing) FireBetween(_distance, _distance);
}

void SplinePathMover::Rebuild() {
    _cp.clear();
    if (!points.empty()) {
        for (auto& p : points)
            if (p) _cp.push_back(p->transform().position());
    } else if (pathRoot) {
        for (Transform* c : pathRoot->transform().children()) _cp.push_back(c->position());
    }
    if (_cp.empty()) Log::Warning("SplinePathMover " + name() + ": no path points (set pathRoot or points)");
    _built = true;

    // Four points give three segments on an open path and four on a closed one. Fewer than two
    // give none, which leaves the table with its single zero and the length at 0.
    int n = static_cast<int>(_cp.size());
    int segments = n < 2 ? 0 : (closed ? n : n - 1);
    _table.assign(1, 0.0f);
    _pointDist.assign(static_cast<size_t>(n), 0.0f);
    Vector3 prev = n ? _cp[0] : Vector3{};
    float total = 0;
    for (int s = 0; s < segments; ++s) {
        for (int j = 1; j <= kSamplesPerSegment; ++j) {
            Vector3 p = Evaluate(s, static_cast<float>(j) / kSamplesPerSegment);
            total += Vector3::Distance(prev, p);
            _table.push_back(total);
            prev = p;
        }
        // The closing segment ends at point 0, which has no second entry: its distance stays 0,
        // and it fires at the start of a pass.
        if (s + 1 < n) _pointDist[static_cast<size_t>(s + 1)] = total;
    }
    _length = total;
    _firedThisPass.assign(_pointDist.size(), false);
}

// Point at parameter t (0..1) of segment s, between control points s and s + 1.
Vector3 SplinePathMover::Evaluate(int s, float t) const {
    int n = static_cast<int>(_cp.size());
    auto at = [&](int i) -> Vector3 {
        if (closed) return _cp[static_cast<size_t>(((i % n) + n) % n)];
        // Open ends: mirror the neighbour, so the path leaves and arrives straight.
        if (i < 0) return _cp[0] * 2.0f - _cp[std::min(1, n - 1)];
        // Points at 10 and 14 on a line give a mirrored one at 18. The max and min keep the
        // neighbour's index within the list.
        if (i >= n) return _cp[static_cast<size_t>(n - 1)] * 2.0f - _cp[static_cast<size_t>(std::max(n - 2, 0))];
        return _cp[static_cast<size_t>(i)];
    };
    Vector3 p0 = at(s - 1), p1 = at(s), p2 = at(s + 1), p3 = at(s + 2);
    // The parameter t is mapped onto the middle knot interval, so t = 0 gives p1 and t = 1 gives
    // p2 after three rounds of blending. Equal steps of t do not cover equal distances, which is
    // why callers go through the length table.
    float t0 = 0, t1 = t0 + Knot(p0, p1), t2 = t1 + Knot(p1, p2), t3 = t2 + Knot(p2, p3);
    float u = t1 + (t2 - t1) * t;
    Vector3 a1 = Blend(p0, p1, t0, t1, u), a2 = Blend(p1, p2, t1, t2, u), a3 = Blend(p2, p3, t2, t3, u);
    Vector3 b1 = Blend(a1, a2, t0, t2, u), b2 = Blend(a2, a3, t1, t3, u);
    return Blend(b1, b2, t1, t2, u);
}

// With a length of 100, looping turns 130 into 30, -30 into 70 and 100 itself into 0; without
// looping these become 100, 0 and 100.
float SplinePathMover::WrapOrClamp(float d) const {
    if (_length <= 0) return 0;
    if (loop) {
        d = std::fmod(d, _length);
        return d < 0 ? d + _length : d;
    }
    return std::clamp(d, 0.0f, _length);
}

Vector3 SplinePathMover::PositionAt(float d) const {
    if (_cp.empty()) return transform().position();
    if (_table.size() < 2) return _cp[0];
    d = WrapOrClamp(d);
    // Finds the last sample at or before d. If entries 50 and 51 hold 12.3 and 12.7, d = 12.5
    // gives k = 50 and f = 0.5, hence segment 1 and t = 2.5 / 48.
    auto it = std::upper_bound(_table.begin(), _table.end(), d);
    size_t k = it == _table.begin() ? 0 : static_cast<size_t>(it - _table.begin()) - 1;
    // At the very end there is no next sample, so the last interval is used with f = 1.
    if (k >= _table.size() - 1) k = _table.size() - 2;
    float span = _table[k + 1] - _table[k];
    float f = span > 1e-6f ? (d - _table[k]) / span : 0;
    int seg = static_cast<int>(k / kSamplesPerSegment);
    float t = (static_cast<float>(k % kSamplesPerSegment) + f) / kSamplesPerSegment;
    return Evaluate(seg, t);
}

// Takes the direction from two points 5 cm either side of d. At an open end one of them is
// clamped, so the difference becomes one-sided.
Vector3 SplinePathMover::DirectionAt(float d) const {
    const float h = 0.05f;
    float a = d - h, b = d + h;
    if (!loop) {
        a = std::max(a, 0.0f);
        b = std::min(b, _length);
    }
    return (PositionAt(b) - PositionAt(a)).normalized();
}

float SplinePathMover::DistanceOfPoint(int i) const {
    if (i < 0 || i >= static_cast<int>(_pointDist.size())) return 0;
    return _pointDist[static_cast<size_t>(i)];
}

void SplinePathMover::SetDistance(float d) {
    if (!_built) Rebuild();
    _distance = WrapOrClamp(d);
    Place();
}

void SplinePathMover::Place() {
    if (_cp.empty()) return;
    transform().SetPosition(PositionAt(_distance));
    if (orientToPath && _length > 0) {
        Vector3 dir = DirectionAt(_distance);
        // A zero direction has no heading, so the object keeps the rotation it had.
        if (dir.sqrMagnitude() > 0) transform().SetRotation(Quaternion::LookRotation(dir));
    }
}

// Fires the points lying in [from, to] of this pass that have not fired yet in it.
void SplinePathMover::FireBetween(float from, float to) {
    for (size_t i = 0; i < _pointDist.size(); ++i) {
        // The small margin catches points that rounding puts just outside the interval.
        // Neighbouring intervals then overlap slightly, and the fired flag stops a point from
        // going off twice.
        if (_firedThisPass[i] || _pointDist[i] < from - 1e-4f || _pointDist[i] > to + 1e-4f) continue;
        _firedThisPass[i] = true;
        int index = static_cast<int>(i);
        pathPoint.Raise(index);
        for (const PathEvent& e : events) {
            if (e.pointIndex != index || e.message.empty()) continue;
            GameObject* receiver = e.receiver ? e.receiver.get() : &gameObject();
            receiver->SendMessage(e.message);
        }
        // A listener or message may have destroyed this component, so its members are not touched
        // again.
        if (!alive()) return;
    }
}

void SplinePathMover::Update() {
    if (!_playing || _cp.size() < 2 || _length <= 0 || speed <= 0) return;
    float from = _distance;
    float to = from + speed * Time::deltaTime();
    if (to < _length) {
        _distance = to;
        Place();
        // Events follow the move, so receivers see the object at its new place.
        FireBetween(from, to);
        return;
    }
    _distance = _length;
    if (!loop) {
        Place();
        FireBetween(from, _length);
        // Cleared before finished is raised, so a listener that rewinds with SetDistance and calls
        // Play is not stopped again afterwards.
        _playing = false;
        finished.Raise();
        return;
    }
    Place();
    FireBetween(from, _length);
    // A new pass: every point may fire again, the one at the start included.
    ++_pass;
    _firedThisPass.assign(_pointDist.size(), false);
    // The overshoot carries into the new pass: with a length of 100, a step from 98 to 103 fires
    // the points in 98 to 100, then continues at 3 and fires those in 0 to 3.
    _distance = std::fmod(to - _length, _length);
    Place();
    FireBetween(0, _distance);
}

}  // namespace hf
