#include "logs/track_file.h"

#include <algorithm>

#include "logs/gpx_track.h"

namespace {

constexpr char opener[] = "<?kestra ";
constexpr DWORD openerLength = sizeof opener - 1;
constexpr char reserveEnd[] = "?>\n";
// The reserve grows with the track, so a long track is copied a few times
// at most, and never holds more than a third of the file in reserve.
constexpr DWORD smallestReserve = 16 * 1024;
constexpr DWORD largestReserve = 16 * 1024 * 1024;
// Offsets stay far from what the file pointer can reach.
constexpr DWORD largestTrack = 1u << 30;

TrackFileHook hook = nullptr;

// The calls of one update, for the hook.
struct Update {
  int calls = 0;
  void before(DWORD* writeLength = nullptr) {
    if (hook) hook(calls++, writeLength);
  }
};

DWORD reserveFor(size_t track) {
  return DWORD(std::clamp<size_t>(track / 2, smallestReserve, largestReserve));
}

// Blank lines, so the file still reads well in an editor.
std::string reserve(DWORD bytes) {
  std::string text(bytes, ' ');
  for (DWORD i = 63; i < bytes; i += 64) text[i] = '\n';
  return text;
}

bool writeAt(Update& update, HANDLE file, DWORD at, const char* bytes, DWORD length) {
  update.before();
  if (SetFilePointer(file, LONG(at), nullptr, FILE_BEGIN) != at) return false;
  DWORD allowed = length, written = 0;
  update.before(&allowed);
  const BOOL ok = WriteFile(file, bytes, std::min(allowed, length), &written, nullptr);
  if (allowed < length) update.before();  // the hook's moment to stop a cut write
  return ok && written == length;
}
bool writeAt(Update& update, HANDLE file, DWORD at, const std::string& bytes) {
  return writeAt(update, file, at, bytes.data(), DWORD(bytes.size()));
}

bool flush(Update& update, HANDLE file) {
  update.before();
  return FlushFileBuffers(file);
}

bool exists(const std::u16string& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

std::u16string ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Beside the file, so the rename stays within one file system; hidden.
std::u16string tempPathFor(const std::u16string& path) {
  const size_t slash = path.rfind(u'/');
  const size_t leaf = slash == std::u16string::npos ? 0 : slash + 1;
  return path.substr(0, leaf) + u"." + path.substr(leaf) + u".tmp";
}

// Puts `temp` in the place of `path`. A rename that happened while the
// folder could not be flushed still counts: the copy is the file now.
bool moveIntoPlace(Update& update, const std::u16string& temp, const std::u16string& path, DWORD flags,
                   bool& flushFailed) {
  update.before();
  if (MoveFileExW(temp.c_str(), path.c_str(), flags | MOVEFILE_WRITE_THROUGH)) return true;
  flushFailed = !exists(temp);
  return flushFailed;
}

// A copy of the track up to its reserve, with `text` and then a new reserve
// of `reserveBytes` (none: the end tags alone), takes the file's place.
bool rewrite(TrackFile& track, const std::string& text, DWORD reserveBytes) {
  Update update;
  const std::u16string temp = tempPathFor(track.path);
  update.before();
  DeleteFileW(temp.c_str());  // left by a run that was stopped while copying
  update.before();
  if (!CopyFileW(track.path.c_str(), temp.c_str(), TRUE)) return false;
  update.before();
  HANDLE copy = CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (copy == INVALID_HANDLE_VALUE) {
    DeleteFileW(temp.c_str());
    return false;
  }
  std::string end = text;
  if (reserveBytes > 0) end += opener + reserve(reserveBytes) + reserveEnd;
  end += gpxTrackEnd();
  bool flushFailed = false;
  bool ok = writeAt(update, copy, track.opener, end);
  if (ok) update.before();
  ok = ok && SetEndOfFile(copy) && flush(update, copy) &&
       moveIntoPlace(update, temp, track.path, MOVEFILE_REPLACE_EXISTING, flushFailed);
  if (!ok) {
    CloseHandle(copy);
    DeleteFileW(temp.c_str());
    return false;
  }
  update.before();
  CloseHandle(track.file);
  track.file = copy;
  track.opener += DWORD(text.size());
  track.closer = reserveBytes > 0 ? track.opener + openerLength + reserveBytes : 0;
  track.flushFailed = flushFailed;
  return true;
}

}  // namespace

bool createTrackFile(TrackFile& track, const std::u16string& folder, const std::string& stem,
                     const std::string& text) {
  closeTrackFile(track);
  if (text.size() >= largestTrack) return false;
  const DWORD reserveBytes = reserveFor(text.size());
  const std::string content = text + opener + reserve(reserveBytes) + reserveEnd + gpxTrackEnd();
  for (int n = 1; n < 100; ++n) {
    const std::string name = stem + (n > 1 ? "_" + std::to_string(n) : "") + ".gpx";
    const std::u16string path = folder + u"/" + ascii(name);
    if (exists(path)) continue;
    const std::u16string temp = tempPathFor(path);
    Update update;
    update.before();
    DeleteFileW(temp.c_str());
    update.before();
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool flushFailed = false;
    const bool written = writeAt(update, file, 0, content) && flush(update, file);
    // Without replacing: a file of that name made meanwhile is not taken.
    if (written && moveIntoPlace(update, temp, path, 0, flushFailed)) {
      update.before();
      track.file = file;
      track.path = path;
      track.opener = DWORD(text.size());
      track.closer = track.opener + openerLength + reserveBytes;
      track.flushFailed = flushFailed;
      return true;
    }
    CloseHandle(file);
    DeleteFileW(temp.c_str());
    if (!written || !exists(path)) return false;
  }
  return false;
}

bool appendTrackFile(TrackFile& track, const std::string& text) {
  if (track.file == INVALID_HANDLE_VALUE) return false;
  if (text.empty()) return true;
  if (text.find('?') != std::string::npos || track.opener + text.size() >= largestTrack) return false;
  track.flushFailed = false;
  const DWORD at = track.opener + openerLength;
  const std::string hidden = "? \n" + text + opener;
  if (track.closer < at || hidden.size() > track.closer - at)
    return rewrite(track, text, reserveFor(track.opener + text.size()));
  Update update;
  // In the reserve first, and on the disk, before the one byte that shows it.
  if (!writeAt(update, track.file, at, hidden) || !flush(update, track.file)) return false;
  if (!writeAt(update, track.file, at + 1, ">", 1)) return false;
  track.opener = at + DWORD(hidden.size()) - openerLength;
  track.flushFailed = !flush(update, track.file);
  update.before();
  return true;
}

bool finishTrackFile(TrackFile& track) {
  if (track.file == INVALID_HANDLE_VALUE) return false;
  const bool finished = track.closer == 0 || rewrite(track, "", 0);
  closeTrackFile(track);
  return finished;
}

void closeTrackFile(TrackFile& track) {
  if (track.file != INVALID_HANDLE_VALUE) CloseHandle(track.file);
  track = TrackFile{};
}

void setTrackFileHook(TrackFileHook newHook) { hook = newHook; }
