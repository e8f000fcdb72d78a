#include "gps/nmea_receiver.h"

NmeaReceiver nmeaReceiver;
