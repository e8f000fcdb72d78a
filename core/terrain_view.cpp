/*
 * Defines the shared relief drawing settings with their start-up defaults.
 */
#include "core/terrain_view.h"

TerrainView terrainView;
