#pragma once
// Registers the account client's scene components and their data fields, and the names the
// Android plug-in calls back by. Call once at start-up, before scenes are loaded.
namespace Quarlo {
void RegisterAccountComponents();
}
