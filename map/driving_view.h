// Course up, the night palette and the units: the turn's steering and the
// commands that choose them.
#pragma once

#include "core/driving_view.h"
#include "platform/platform.h"

// A course from the receiver (degrees true) at a speed (km/h), at `now`
// (GetTickCount): above 3 km/h it steers the course-up view, filtered so a
// noisy course does not shake it; slower, or without a course, nothing.
void offerCourse(float speedKmh, float course, DWORD now);
// One step of the turn towards the steered course at `now`, no faster than
// the turn rate allows and the short way round; north up keeps angle 0.
void turnView(DWORD now);
// The picture's direction of a course (degrees true) at a position, in
// degrees clockwise from the picture's up; the course itself where the map
// cannot say.
double courseOnPicture(float latitude, float longitude, float course);

void viewOrientation(HWND window, Orientation orientation);
void viewToggleOrientation(HWND window);
void viewToggleNight(HWND window);
void viewUnits(UnitSystem units);
void viewNextUnits();

// The night palette: the map dimmed and darkened, warm, nothing near white.
const ColourTable& nightColours();
