// The autolog and manual-log journals.
#include "logs/journal.h"

#include <cstdio>
#include <string>

#include "core/program_state.h"
#include "logs/autolog_format.h"
#include "platform/host.h"

namespace {

struct Journal {
  const char16_t* name;
  const char16_t* previousName;
  HANDLE file = INVALID_HANDLE_VALUE;
  int32_t records = 0;
  bool failed = false;  // said once; tried again at the next restart
};

Journal autologJournal{u"autolog-journal.txt", u"autolog-journal.1.txt"};
Journal manualJournal{u"manual-log-journal.txt", u"manual-log-journal.1.txt"};

// The autolog header is five digits wide so that it can be rewritten in
// place; the Load command reads "00026:" as 26.
constexpr int headerWidth = 6;

bool folderPath(const char16_t* name, std::u16string& path) {
  WCHAR folder[260] = {};
  if (!SHGetSpecialFolderPathW(nullptr, folder, CSIDL_APPDATA, TRUE)) return false;
  path = std::u16string(folder) + u"/" + name;
  return true;
}

void fail(Journal& journal) {
  if (journal.file != INVALID_HANDLE_VALUE) CloseHandle(journal.file);
  journal.file = INVALID_HANDLE_VALUE;
  journal.failed = true;
}

bool writeAll(HANDLE file, const char* bytes, DWORD length) {
  DWORD written = 0;
  return WriteFile(file, bytes, length, &written, nullptr) && written == length;
}

bool writeAutologHeader(HANDLE file, int32_t records) {
  char header[16];
  snprintf(header, sizeof header, "%05d:", int(records + 1));
  return SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0 && writeAll(file, header, headerWidth);
}

// The current journal becomes the previous one and a new one is begun.
bool begin(Journal& journal) {
  if (journal.file != INVALID_HANDLE_VALUE) return true;
  if (journal.failed) return false;
  std::u16string path, previous;
  if (!folderPath(journal.name, path) || !folderPath(journal.previousName, previous)) return false;
  MoveFileExW(path.c_str(), previous.c_str(), MOVEFILE_REPLACE_EXISTING);
  journal.file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  journal.records = 0;
  if (journal.file == INVALID_HANDLE_VALUE) return false;
  if (&journal == &autologJournal && !writeAutologHeader(journal.file, 0)) return false;
  return FlushFileBuffers(journal.file);
}

void restart(Journal& journal) {
  if (journal.file != INVALID_HANDLE_VALUE) CloseHandle(journal.file);
  journal.file = INVALID_HANDLE_VALUE;
  // A journal that could not be written gets another chance with a new file.
  journal.failed = false;
}

}  // namespace

void journalAutologPoint(float time, float longitude, float latitude) {
  Journal& journal = autologJournal;
  if (journal.failed) return;
  if (!begin(journal)) return fail(journal);
  char record[64];
  const size_t length = formatAutologRecord(time, longitude, latitude, record);
  // The record goes first: a cut between the two writes leaves a header one
  // short, and the Load reads every point it announces.
  const bool ok = length > 0 &&
                  SetFilePointer(journal.file, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER &&
                  writeAll(journal.file, record, DWORD(length)) &&
                  writeAutologHeader(journal.file, journal.records + 1) && FlushFileBuffers(journal.file);
  if (!ok) return fail(journal);
  journal.records += 1;
}

void journalManualEntry(const WCHAR* entry) {
  Journal& journal = manualJournal;
  if (journal.failed || !entry) return;
  if (!begin(journal)) return fail(journal);
  // One byte per character, as the manual log's own files are written.
  std::string bytes;
  for (int i = 0; entry[i] != 0; ++i) bytes += char(entry[i] <= 0xFF ? entry[i] : u'?');
  if (!writeAll(journal.file, bytes.data(), DWORD(bytes.size())) || !FlushFileBuffers(journal.file))
    return fail(journal);
  journal.records += 1;
}

void restartAutologJournal() { restart(autologJournal); }
void restartManualLogJournal() { restart(manualJournal); }

const char* journalNotice() {
  return autologJournal.failed || manualJournal.failed ? journalFailureNotice : "";
}

void closeJournals() {
  restartAutologJournal();
  restartManualLogJournal();
}

namespace {

[[maybe_unused]] const bool resetRegistered = registerStateReset(closeJournals);

}  // namespace
