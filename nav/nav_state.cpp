/*
 * Defines the single navigation state and puts it back to defaults whenever program state resets.
 */
#include "nav/nav_state.h"

#include "core/program_state.h"

NavState navState;

void resetNavigation() { navState = NavState{}; }

namespace {

[[maybe_unused]] const bool resetRegistered = registerStateReset(resetNavigation);

}  // namespace
