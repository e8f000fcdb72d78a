#pragma once

#include "core/gps_fix.h"

enum class GgaOutcome {
  TooFewFields,  // the sentence ends before the quality field
  NoFix,         // quality 0 (or not a number)
  Malformed,     // a field the fix rests on is empty or malformed where NMEA puts it
  Fix,
};

// Reads a GGA sentence into `fix`: tokenizes `sentence` in place, fills the
// field texts and sets hasFix (0 unless the sentence gives a fix); with a fix
// also the fix text and the signed position. Needs no port and no other record.
GgaOutcome readGgaSentence(char* sentence, GpsFix& fix);

// Parses nmeaReceiver.sentence (a verified GGA sentence) into gpsFix and
// places a fix on the map.
int parseGga();
