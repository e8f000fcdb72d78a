// The text renderer's font choice, for tests.
#pragma once

#include <string>

// Uses the given font file from the next DrawTextW on (no file or a broken
// one: text draws nothing); an empty path goes back to fontconfig's choice.
void textUseFontFile(const std::string& path);
