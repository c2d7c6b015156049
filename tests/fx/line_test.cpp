/*
 * Checks a line's point list and the values derived from it. The first test edits points in world
 * space and provokes the logged errors; the second sets points relative to the object and reads
 * world positions, length, width and colour. The world is never stepped, so each query has to
 * reflect the current fields and transform at once.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/fx/LineRenderer.h"

using namespace hf;

namespace {

TEST(LineRenderer, PositionsGrowShrinkAndRejectBadIndices) {
    World world;
    auto* line = GameObject::Create("Tracer")->AddComponent<LineRenderer>();
    EXPECT_EQ(line->positionCount(), 0);
    line->SetPositionCount(2);
    line->SetPosition(0, {0, 0, 0});
    line->SetPosition(1, {0, 0, 10});
    line->SetPositionCount(4);  // new points repeat the last one
    EXPECT_EQ(line->GetPosition(3), Vector3(0, 0, 10));
    line->SetPosition(2, {0, 5, 10});
    line->SetPosition(3, {0, 5, 20});
    // The segments measure 10, 5 and 10.
    EXPECT_FLOAT_EQ(line->length(), 25.0f);

    LogCapture log;
    // With four points the last valid index is 3, so 4 is the nearest bad index above and -1 the
    // nearest below.
    line->SetPosition(4, {1, 1, 1});
    line->SetPosition(-1, {1, 1, 1});
    EXPECT_EQ(log.Count("out of range"), 2);
    EXPECT_EQ(line->positionCount(), 4) << "a bad index does not grow the line";
    line->SetPositionCount(-2);
    EXPECT_EQ(line->positionCount(), 0);
    EXPECT_TRUE(log.Contains("is negative"));
}

TEST(LineRenderer, LocalPointsFollowTheObjectAndStyleRunsAlongTheLine) {
    World world;
    GameObject* g = GameObject::Create("Rope");
    auto* line = g->AddComponent<LineRenderer>();
    line->useWorldSpace = false;
    line->SetPositions({{0, 0, 0}, {0, -4, 0}});
    g->transform().SetPosition({1, 10, 0});
    g->transform().SetLocalScale({1, 0.5f, 1});
    // Scale applies before position: -4 * 0.5 + 10 = 8. The length is likewise measured after
    // scaling, 2 rather than 4.
    EXPECT_EQ(line->WorldPosition(1), Vector3(1, 8, 0));
    EXPECT_FLOAT_EQ(line->length(), 2.0f);

    line->startWidth = 0.2f;
    line->endWidth = 0.0f;
    line->startColor = Color(1, 1, 0, 1);
    line->endColor = Color(1, 1, 0, 0);
    EXPECT_FLOAT_EQ(line->WidthAt(0.5f), 0.1f);
    EXPECT_FLOAT_EQ(line->ColorAt(0.25f).a, 0.75f);

    line->loop = true;
    line->SetPositions({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}});
    g->transform().SetLocalScale({1, 1, 1});
    // Looping adds the closing side of a 3-4-5 triangle: 3 + 4 + 5 = 12.
    EXPECT_FLOAT_EQ(line->length(), 12.0f);
}

}  // namespace
