// A recorded track on disk: a GPX file that is whole, valid GPX after every
// system call that changes it, so that a crash, a kill or a power cut at any
// moment leaves a track that other programs open.
//
// The file ends in a reserve: a processing instruction "<?kestra ...?>",
// which XML readers and the GPX schema pass over, then the end tags. New
// points are first written inside the reserve, where they are still the
// instruction's text, and reach the disk; then one byte, "? " turned into
// "?>" just before them, closes the instruction in front of them and makes
// them part of the track. They end in a new "<?kestra " that opens what is
// left of the reserve. A write of one byte happens whole or not at all.
// When the reserve runs out, a copy with a new reserve replaces the file in
// one rename; finishing a file does the same without a reserve.
#pragma once

#include <string>

#include "platform/platform.h"

struct TrackFile {
  HANDLE file = INVALID_HANDLE_VALUE;
  std::u16string path;
  DWORD opener = 0;          // where "<?kestra " opens the reserve: the track is what comes before it
  DWORD closer = 0;          // where the reserve's "?>" stands
  bool flushFailed = false;  // the last update is in the file but may not be on the disk
};

// Begins "FOLDER/STEM.gpx" (or STEM_2.gpx, ... when the name is taken) with
// `text`: the header and the first points. False when it cannot be made;
// nothing is left behind then.
bool createTrackFile(TrackFile& track, const std::u16string& folder, const std::string& stem,
                     const std::string& text);
// Adds `text` (whole points and segment breaks, without "?") to the track.
// True when it is part of the track; false leaves the file as it was.
bool appendTrackFile(TrackFile& track, const std::string& text);
// Ends the file with the end tags and no reserve, and closes it; if that
// cannot be done the file stays as it was, reserve and all, and is closed.
bool finishTrackFile(TrackFile& track);
// Closes the file as it stands.
void closeTrackFile(TrackFile& track);

// For tests: called before each system call of an update that may change
// what is on the disk, numbered from 0 within the update, and once more at
// its end. A write may be cut to its first *writeLength bytes (writeLength
// is null for other calls); the hook is called again right after a cut
// write. The hook stops the writer by ending the process.
using TrackFileHook = void (*)(int call, DWORD* writeLength);
void setTrackFileHook(TrackFileHook hook);
