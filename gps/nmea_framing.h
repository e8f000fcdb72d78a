// NMEA framing over bytes in memory: the line assembler that carries a partial
// sentence from one read to the next, the checksum test and the sentence type.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Bytes received and not yet framed. Bounded, so noise or a binary protocol
// without line ends cannot grow it.
struct LineAssembler {
  char bytes[4096] = {};
  size_t length = 0;
};

// Adds what a read returned. When it does not fit, the oldest bytes go and
// the rest starts again at its next "$"; false when bytes were dropped so.
bool appendReceived(LineAssembler& lines, const char* data, size_t count);

// Frames the next sentence into `sentence` (room bytes with the terminator):
// from the first "$" (the start of the bytes when there is none) up to its CR
// or LF. A sentence broken off by another "$" comes out empty, as one failed
// sentence for all that came before that "$"; so does a line too long for the
// room. False when nothing is complete; the partial sentence stays.
bool takeSentence(LineAssembler& lines, char* sentence, size_t room);

// The XOR of the bytes after the first character up to the first "*" from
// index 1 must be the two characters after that "*", as upper-case hex, and
// nothing may follow them.
bool checksumPasses(const char* sentence);
// "$BODY*HH", HH the checksum above: how the demo route, the tests and the
// benchmarks write their sentences (without a line end).
std::string withNmeaChecksum(std::string_view body);

// True when the sentence holds "$", a talker of the satellite systems and the
// three-letter type (such as "GGA") anywhere in it.
bool sentenceHasType(const char* sentence, const char* type);
