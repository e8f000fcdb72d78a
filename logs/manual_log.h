// The manual log: a notebook of fixes and notes in one fixed buffer.
#pragma once

#include <cstddef>

#include "platform/platform.h"

// The notebook, kept for the whole run.
constexpr int manualLogCapacity = 40000;
extern WCHAR manualLogText[manualLogCapacity];
extern int32_t manualLogEntryCount;
extern WCHAR manualLogReadPath[260];
extern WCHAR manualLogSavePath[260];

// A numbered entry ("3) " and the fix text); false, adding nothing, once the
// notebook holds 30000 characters.
bool addManualLogEntry(const WCHAR* fixText);
// The notebook as 8-bit Latin-1 text, '?' for what Latin-1 cannot hold;
// `bytes` has room for manualLogCapacity; returns the length.
int manualLogLatin1(char* bytes);
// Appends Latin-1 text up to its first zero byte; false, adding nothing, when
// it does not fit.
bool appendLatin1ToManualLog(const BYTE* bytes, size_t size);
