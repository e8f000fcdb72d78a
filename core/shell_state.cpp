/*
 * Defines the one shared window record, holding null handles at start.
 */
#include "core/shell_state.h"

ShellState shellState;
