// Geodesics on the WGS 84 ellipsoid, through PROJ's geodesic routines in the
// module that also holds GDAL and PROJ (loaded on the first call).
#pragma once

// Distance in metres between two positions, and the azimuths (degrees
// clockwise from north) at the first and at the second. False when the
// module is missing or a position is not one.
bool geodesicInverse(double lat1, double lon1, double lat2, double lon2, double* distance, double* azimuth1,
                     double* azimuth2);
// The position `distance` metres from (lat1, lon1) along `azimuth1`, and the
// azimuth there.
bool geodesicDirect(double lat1, double lon1, double azimuth1, double distance, double* lat2, double* lon2,
                    double* azimuth2);
