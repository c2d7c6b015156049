#pragma once
// The registration of the whole account client lives with the account screen, the one part
// that needs all the others.
#include "account/screen/AccountComponents.h"
