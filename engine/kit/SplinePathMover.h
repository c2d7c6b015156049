#pragma once
// Moves its object along a smooth path through the children of pathRoot (or through
// points, if given; their world positions are read at Start and by Rebuild): a
// centripetal Catmull-Rom spline, travelled at `speed` metres per
// second of game time, facing along the path when orientToPath is set. At the end it either
// starts the next pass from the beginning (loop, with the closing segment when closed) or
// stops and raises finished.
//
// Events sit at control points: when the mover reaches or passes point pointIndex, the
// event fires once in that pass: pathPoint is raised with the index and, when a message is
// set, it is sent by name to the receiver's components (the mover's own object when no
// receiver is set), so a level wires "DeployEnemies" to a point without code.
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace hf {

struct PathEvent {
    int pointIndex = 0;
    std::string message;        // sent by name when reached ("" sends nothing)
    Ref<GameObject> receiver;   // none: the mover's object
};

class SplinePathMover : public Component {
public:
    Ref<GameObject> pathRoot;          // its children are the control points
    std::vector<Ref<GameObject>> points;  // used instead, when not empty
    float speed = 10.0f;               // m/s
    bool loop = false;
    bool closed = false;               // a loop that joins the last point back to the first
    bool orientToPath = true;
    bool playOnStart = true;
    float startDistance = 0;           // m along the path where it starts
    std::vector<PathEvent> events;

    Event<int> pathPoint;              // a control point was reached (its index)
    Event<> finished;                  // the end was reached without looping

    void Play() { _playing = true; }
    void Pause() { _playing = false; }
    bool playing() const { return _playing; }
    // Re-reads the control points (after moving them).
    void Rebuild();
    // Total length of one pass, m.
    float length() const { return _length; }
    float distance() const { return _distance; }
    // Jumps to distance d along the path (events between are not fired).
    void SetDistance(float d);
    int pass() const { return _pass; }
    // Point and tangent of the path at distance d (clamped, or wrapped when looping).
    Vector3 PositionAt(float d) const;
    Vector3 DirectionAt(float d) const;
    // Distance along the path of control point i.
    float DistanceOfPoint(int i) const;

    void Start() override;
    void Update() override;

private:
    Vector3 Evaluate(int segment, float t) const;
    float WrapOrClamp(float d) const;
    void Place();
    void FireBetween(float from, float to);
    std::vector<Vector3> _cp;
    std::vector<float> _table;     // cumulative length at each sample
    std::vector<float> _pointDist; // distance of each control point
    float _length = 0;
    float _distance = 0;
    int _pass = 0;
    bool _playing = false;
    bool _built = false;
    std::vector<bool> _firedThisPass;
};

}  // namespace hf
