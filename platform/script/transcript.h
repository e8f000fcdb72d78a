// The transcript: one event a line. The script backend writes every event to
// it; with a real window it is written only when asked for.
#pragma once

#include <string>
#include <string_view>

#include "platform/utf8.h"

// Where transcript lines go: a file, or standard output for an empty path.
bool transcriptOpen(const std::string& path, std::string& error);
void transcriptClose();
// True while a transcript is open (events are then written).
bool transcriptActive();
// Writes one line (without its line end).
void transcriptWrite(const std::string& line);
// A text in double quotes with \" \\ \r \n and \xHH for other control bytes.
std::string transcriptQuote(std::string_view utf8);
