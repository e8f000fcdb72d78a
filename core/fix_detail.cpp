/*
 * Storage for the newest full fix read from the receiver.
 */
#include "core/fix_detail.h"

FixDetail fixDetail;
