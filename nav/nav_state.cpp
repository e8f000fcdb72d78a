#include "nav/nav_state.h"

NavState navState;

void resetNavigation() { navState = NavState{}; }
