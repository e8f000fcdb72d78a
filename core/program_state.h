// Every shared record back to its start-up value.
#pragma once

// Frees what the records hold (the map canvas and its backup, the position
// markers, the terrain texture and the tile's samples) and puts every record
// of core/ back as the program starts. The serial port is left as it is: a
// held port is closed by its own command. Tests, benchmarks and fuzzers call
// this between runs, while the bitmaps it frees still exist.
void resetProgramState();
