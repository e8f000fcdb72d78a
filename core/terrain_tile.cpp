/*
 * Defines the shared terrain tile and its texture, without samples or handles at start.
 */
#include "core/terrain_tile.h"

TerrainTile terrainTile;
TerrainTexture terrainTexture;
