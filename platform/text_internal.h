// The text renderer's font choice and drawing path, for tests.
#pragma once

#include <string>

// Uses the given font file from the next DrawTextW on (no file or a broken
// one: text draws nothing); an empty path goes back to fontconfig's choice.
void textUseFontFile(const std::string& path);

// On: glyphs go to the bitmap by a test on every pixel of their boxes, the
// plain way the faster path must match.
void textPixelByPixel(bool on);
