// What the receiver says about its fix besides the position: fix type,
// satellites, dilution, speed and course, read from GGA, RMC, GSA and GSV.
// The readers are pure: a verified sentence in, fields of the record out.
#pragma once

#include <cstddef>
#include <cstdint>

struct ReceiverStatus {
  int32_t quality = 0;            // GGA fix quality: 1 GPS, 2 DGPS, 4 RTK, 5 RTK float, 6 estimated
  int32_t fixMode = 0;            // GSA: 1 no fix, 2 2D, 3 3D; 0 before any GSA
  int32_t satellitesUsed = -1;    // GGA; -1 not known
  int32_t satellitesInView = -1;  // each satellite once over the systems' GSV; -1 not known
  float hdop = -1.0f;             // GGA or GSA; negative: not known
  float speedKmh = -1.0f;         // RMC, over ground; negative: not known
  float course = -1.0f;           // RMC, degrees true; negative: not known
  // The newest GSV sequence of each talker and signal: dual-band receivers
  // (NMEA 4.10 and later) send one per signal, mostly of the same satellites.
  struct SignalSet {
    char talker[3];
    char signal;              // the signal id field, 0 when the sentence has none
    int32_t count;            // satellites in view as the sequence says
    int32_t nextMessage;      // the message number that continues the sequence
    int32_t cycle;            // of the newest sequence started
    int32_t listed;           // satellites listed so far in the sequence
    uint16_t satellites[64];  // their system and number (see nmea_status.cpp)
  };
  SignalSet signalSets[16] = {};
  int32_t gsvCycle = 0;  // counts the rounds in which a receiver sends all its sets
  // The UTC date of the newest valid RMC, as days since 1970-01-01, and the
  // time of day it came with in milliseconds; rmcDay -1 before one.
  int64_t rmcDay = -1;
  int64_t rmcTimeOfDay = 0;
};

// Field `index` of a sentence (0 is "$GPRMC"), empty fields kept, the
// checksum not part of the last one. False when the sentence has no such
// field or it does not fit `room` with its terminator.
bool nmeaField(const char* sentence, int index, char* out, std::size_t room);

// A time field, hhmmss with any decimals, as milliseconds of the day (the
// first three decimals count); false when it is not a time.
bool nmeaTimeOfDay(const char* field, int64_t& milliseconds);

// Each reads one sentence of its type into `status`, leaving fields the
// sentence does not carry as they were; false when the sentence is too short
// to be one.
bool readGgaStatus(const char* sentence, ReceiverStatus& status);
bool readRmcStatus(const char* sentence, ReceiverStatus& status);
bool readGsaStatus(const char* sentence, ReceiverStatus& status);
bool readGsvStatus(const char* sentence, ReceiverStatus& status);

// "2D", "3D", "DGPS", "RTK" or "" for the fix the record describes.
const char* fixTypeText(const ReceiverStatus& status);

// The receiver's status as the sentences of the run have set it.
extern ReceiverStatus receiverStatus;
