// Every shared record back to its start-up value.
#pragma once

// Frees what the records hold (the map canvas and its backup, the position
// markers, the terrain texture and the tile's samples) and puts every record
// of the program back as it starts: core's own, and those each folder above
// has registered (below). Two things stay, since they belong to
// whoever made them: the window's shellState (its instance and menu bar) and
// a held serial port, which is forgotten but not closed. Tests, benchmarks
// and fuzzers call this instead of resetting records one by one.
void resetProgramState();

// The folders above core keep records of their own (the receiver, the map's
// projection, the manual log, the journals, the shape styles...). Each unit
// that holds one registers how it starts over, once, as the unit is
// initialised, and resetProgramState() runs them all after core's own: a
// unit the program does not link has no records to reset. Never called from
// a reset.
using StateReset = void (*)();
bool registerStateReset(StateReset reset);
