#pragma once
// Procedural motions for the primitive soldier model. Its rig is a set of children of the
// animator's object named "Body" (the whole figure, pivot at the feet), "Body/Torso",
// "Body/Torso/Head", "Body/Torso/LeftArm", "Body/Torso/RightArm" (each with its "...Forearm"),
// "Body/LeftLeg" and "Body/RightLeg" (each with its "...Shin"); limbs pivot at the shoulder,
// elbow, hip or knee and hang along -Y. Missing bones are skipped. Registers "humanoid.idle",
// "humanoid.walk", "humanoid.run", "humanoid.shamble", "humanoid.crouch", "humanoid.aim", "humanoid.fire",
// "humanoid.ride", "humanoid.getoff", "humanoid.rope" and "humanoid.die".

namespace hf {

void RegisterSoldierMotions();

}  // namespace hf
