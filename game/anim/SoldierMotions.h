#pragma once
// Procedural motions for the primitive soldier model. Its rig is a set of children of the
// animator's object named "Body" (the whole figure, pivot at the feet), "Body/Torso",
// "Body/Torso/Head", "Body/Torso/LeftArm", "Body/Torso/RightArm", "Body/LeftLeg" and
// "Body/RightLeg"; limbs pivot at the shoulder or hip and hang along -Y. Missing bones are
// skipped. Registers "humanoid.idle", "humanoid.walk", "humanoid.run", "humanoid.ride",
// "humanoid.getoff", "humanoid.rope" and "humanoid.die", the names the soldier templates use.

namespace hf {

void RegisterSoldierMotions();

}  // namespace hf
