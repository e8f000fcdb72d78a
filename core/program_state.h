// Every shared record back to its start-up value.
#pragma once

// Frees what the records hold (the map canvas and its backup, the position
// markers, the terrain texture and the tile's samples) and puts every record
// of core/ back as the program starts. Two things stay, since they belong to
// whoever made them: the window's shellState (its instance and menu bar) and
// a held serial port, which is forgotten but not closed. Tests, benchmarks
// and fuzzers call this instead of resetting records one by one.
void resetProgramState();
