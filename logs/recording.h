// Recording: every fix to a GPX track, and every byte the receiver sends to
// an NMEA log, in the user's data folder ($XDG_DATA_HOME/kestra/tracks and
// .../nmea). The window's thread only hands the data over; a writer thread
// takes them to the disk at most once a second, so a slow or full disk never
// holds up the window.
#pragma once

#include "core/fix_detail.h"
#include "platform/platform.h"

// The per-fix step: every fix, on the map or off it. Each fix is taken once;
// a second fix of the same time (another talker's GGA) is not.
void recordTrackFix(const FixDetail& fix);
// What a read of the receiver returned, as it came.
void recordNmeaBytes(const char* bytes, DWORD count);
// "Go": the next fix begins a new segment.
void startTrackSegment();

// The menu's switches: the track is on at start-up, the NMEA log off.
// Switching the track off finishes its file; the next fix after switching it
// on begins a new one. The NMEA log keeps one file for the run.
void setTrackRecording(bool on);
void setNmeaRecording(bool on);
bool trackRecordingOn();
bool nmeaRecordingOn();

// Writes out what is waiting, without waiting for the second, and returns
// once it is written (or could not be); for tests and the end of the run.
void waitForRecordings();
// The end of the run: everything written, the track finished (a track of
// more than 16 MB keeps its reserve, so Exit does not wait for its copy),
// both files closed and the writer stopped. Recording may start again
// afterwards.
void finishRecordings();
// finishRecordings, then the switches and state back to start-up; the
// program's one reset (resetProgramState) runs it.
void resetRecordings();

// The status strip's notice while a file cannot be written, else "".
const char* recordingNotice();

// For tests: the size at which the NMEA log goes on in a new file.
void setNmeaFileLimit(DWORD bytes);
