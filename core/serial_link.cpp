/*
 * Defines the one shared serial link record, starting with no port.
 */
#include "core/serial_link.h"

SerialLink serialLink;
