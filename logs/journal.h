// Journals: every autolog point and manual-log entry is also appended to a
// file in the program's state folder as it is made, so a power cut loses
// nothing. Each journal is in the form its Load or Read command takes.
#pragma once

#include "platform/platform.h"

// "autolog-journal.txt" and "manual-log-journal.txt"; the previous journal of
// each is kept as "autolog-journal.1.txt" and "manual-log-journal.1.txt".
void journalAutologPoint(float time, float longitude, float latitude);
void journalManualEntry(const WCHAR* entry);
// The next write starts a new journal (after an erase or when the log starts
// over); the current one becomes the previous one then.
void restartAutologJournal();
void restartManualLogJournal();
// Closes both journals; the next write of this run starts new ones, as at
// start-up. For tests and the program's reset.
void closeJournals();

// The status strip's notice when a journal cannot be written.
inline constexpr const char* journalFailureNotice = "log journal not written";
// journalFailureNotice while a journal cannot be written, else empty; it
// goes when the journal starts over.
const char* journalNotice();
