#pragma once
// `holdfast --test-control`: a windowed game that an end-to-end test drives through the
// game's own input. The test writes one command a line to the game's standard input and reads
// one answer a line from its standard output, each starting with "control: ". Nothing else
// is listened to (no socket, no file), so only the process that started the game can drive
// it; when standard input closes, the game quits.
//
//   click PATH        moves the mouse to the middle of the UI element at PATH and clicks it, as
//                     SDL events posted to the window's queue (the real pointer path decides
//                     what is hit); answers after the release was handled. In running
//                     play the mouse is captured and reaches no UI: the answer is an error
//   query PATH        {"found","active","rect","text","texture"} of the object at PATH
//   look PATH         colour of the drawn frame at the middle of PATH: {"rgba":[r,g,b,a]}
//   capture FILE.png  writes the next drawn frame
//   quit              quits the game
//
// PATH is a root object's name followed by child names ("AccountScreen/Popups/LoginScreen");
// objects kept across scenes are found too. Answers: "control: ok <command> <json>" or
// "control: error <command> <why>". Commands run one after another, in the order sent.
#include "app/Options.h"

namespace hf::app {

// Adds the control to the current world (kept across scene loads). With options.killAllAfter set, it
// also kills every live enemy each so many seconds of game time, as headless runs do.
void InstallTestControl(const Options& options);

}  // namespace hf::app
