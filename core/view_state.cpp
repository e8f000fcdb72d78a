#include "core/view_state.h"

ViewState viewState;
