// The script backend's transcript: one event a line.
#pragma once

#include <string>
#include <string_view>

// True while the script backend runs (events are then written).
bool transcriptActive();
// Writes one line (without its line end).
void transcriptWrite(const std::string& line);
// A text in double quotes with \" \\ \r \n and \xHH for other control bytes.
std::string transcriptQuote(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view text);
std::u16string utf8ToUtf16(std::string_view text);
