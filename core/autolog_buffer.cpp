/*
 * Storage for the automatic log and its file's default path.
 */
#include "core/autolog_buffer.h"

AutologBuffer autologBuffer;
WCHAR autologPath[260] = u"autolog.txt";
