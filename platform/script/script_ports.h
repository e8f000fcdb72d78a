// Bridge between the script backend and `script` ports of the port table.
#pragma once

#include <string>

// `port N read "BYTES"`: the next ReadFile on script port COMn returns these.
void scriptPortQueueRead(int port, const std::string& bytes);
// `port N fail`: the next ReadFile on it fails.
void scriptPortQueueFail(int port);
