#pragma once

// Parses nmeaReceiver.sentence (a verified GGA sentence) in place.
int parseGga();
