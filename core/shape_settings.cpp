/*
 * Defines the shared shape drawing settings, canvas ratio and last shapefile path.
 */
#include "core/shape_settings.h"

ShapeSettings shapeSettings;
double canvasAspect = 1.0;
WCHAR shapePath[260] = u"home.shp";
