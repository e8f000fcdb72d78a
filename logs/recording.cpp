#include "logs/recording.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/program_state.h"
#include "core/utc_time.h"
#include "logs/gpx_track.h"
#include "logs/track_file.h"

namespace {

constexpr int64_t writeSpacing = 1000;   // milliseconds between two writes to the disk
constexpr int64_t retrySpacing = 10000;  // after one failed
constexpr int64_t segmentGap = 60000;    // without a fix: the track begins a new segment
// What waits in memory while the disk refuses it; more is dropped.
constexpr size_t waitingLimit = 8u << 20;
constexpr DWORD finishWait = 30000;
constexpr DWORD defaultNmeaFileLimit = 100000000;
// At the end of the run a track longer than this keeps its reserve: the copy
// that takes the reserve away would keep the user waiting at Exit.
constexpr DWORD finishAtExitLimit = 16u << 20;

// A piece of the track on its way to the writer.
struct TrackPiece {
  enum Kind { Begin, Points, Finish } kind;
  std::string text;  // Begin: the file's header; Points: points and segment breaks
  std::string stem;  // Begin: the file's name
};

// Between the window's thread and the writer, under `lock`.
struct Handover {
  std::vector<TrackPiece> track;
  std::string nmea;
  size_t trackBytes = 0;
  uint64_t handed = 0;  // pieces and blocks handed over so far
  uint64_t taken = 0;   // of those, taken by the writer and written (or found unwritable)
  bool hurry = false;   // write now, not at the second
  bool stop = false;
};

// The window's thread's own.
struct RecorderState {
  bool trackOn = true;
  bool nmeaOn = false;
  bool fileOpen = false;  // the writer has a file begun for the track
  int64_t fileDay = 0;
  bool haveLast = false;
  int64_t lastFix = 0;
  bool newSegment = false;
  uint32_t lastSerial = 0;
  bool sawFix = false;  // since the recording began
  bool holding = false;
  FixDetail held;  // the first fix, dated by the system's clock, waiting for the receiver's date
};

// The writer's own.
struct WriterState {
  TrackFile track;
  std::vector<TrackPiece> waiting;  // not yet on the disk, oldest first
  std::string header, stem;         // the file begun, made with its first points
  HANDLE nmeaFile = INVALID_HANDLE_VALUE;
  DWORD nmeaSize = 0;
  std::string nmeaWaiting;
  int64_t lastWrite = INT64_MIN / 2;
  int64_t retryAt = 0;
};

CRITICAL_SECTION lock;
bool lockMade = false;
HANDLE wakeEvent = nullptr;
HANDLE writtenEvent = nullptr;
HANDLE writerThread = nullptr;
Handover handover;
RecorderState recorder;
WriterState writer;
std::atomic<bool> trackFailed{false};
std::atomic<bool> nmeaFailed{false};
std::atomic<DWORD> nmeaFileLimit{defaultNmeaFileLimit};
[[maybe_unused]] const bool resetRegistered = registerStateReset(resetRecordings);

int64_t nowMs() {
  LARGE_INTEGER count{}, frequency{};
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return count.QuadPart / (frequency.QuadPart / 1000);
}

// FOLDER of the user's data folder, made when it is missing.
bool dataFolder(const char16_t* leaf, std::u16string& path) {
  WCHAR base[260] = {};
  if (!SHGetSpecialFolderPathW(nullptr, base, CSIDL_PERSONAL, TRUE)) return false;
  path = std::u16string(base) + u"/" + leaf;
  CreateDirectoryW(path.c_str(), nullptr);  // there already, or made now
  return true;
}

// ------------------------------------------------------------ the writer

bool writeTrack() {
  std::vector<TrackPiece>& waiting = writer.waiting;
  size_t done = 0;
  bool ok = true;
  for (; ok && done < waiting.size(); ++done) {
    TrackPiece& piece = waiting[done];
    switch (piece.kind) {
      case TrackPiece::Begin:
        // The day's file is complete: its reserve goes.
        if (writer.track.file != INVALID_HANDLE_VALUE) finishTrackFile(writer.track);
        writer.header = std::move(piece.text);
        writer.stem = std::move(piece.stem);
        break;
      case TrackPiece::Points:
        if (writer.track.file != INVALID_HANDLE_VALUE) {
          ok = appendTrackFile(writer.track, piece.text);
        } else if (!writer.stem.empty()) {
          std::u16string folder;
          ok = dataFolder(u"tracks", folder) &&
               createTrackFile(writer.track, folder, writer.stem, writer.header + piece.text);
          if (ok) writer.stem.clear();
        }
        break;
      case TrackPiece::Finish:
        if (writer.track.file != INVALID_HANDLE_VALUE) finishTrackFile(writer.track);
        writer.stem.clear();
        break;
    }
  }
  if (!ok) --done;
  waiting.erase(waiting.begin(), waiting.begin() + ptrdiff_t(done));
  return ok && !writer.track.flushFailed;
}

bool openNmeaFile() {
  std::u16string folder;
  if (!dataFolder(u"nmea", folder)) return false;
  SYSTEMTIME now{};
  GetSystemTime(&now);
  const int64_t utc = daysFromCivil(now.wYear, now.wMonth, now.wDay) * millisecondsADay +
                      ((now.wHour * 60 + now.wMinute) * 60 + now.wSecond) * int64_t(1000);
  const std::string stem = utcFileStem(utc);
  for (int n = 1; n < 100; ++n) {
    const std::string name = stem + (n > 1 ? "_" + std::to_string(n) : "") + ".nmea";
    const std::u16string path = folder + u"/" + std::u16string(name.begin(), name.end());
    writer.nmeaFile = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (writer.nmeaFile != INVALID_HANDLE_VALUE) {
      writer.nmeaSize = 0;
      return true;
    }
    // Taken: the next name; any other refusal: none will do.
    HANDLE taken = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (taken == INVALID_HANDLE_VALUE) return false;
    CloseHandle(taken);
  }
  return false;
}

void closeNmeaFile() {
  if (writer.nmeaFile == INVALID_HANDLE_VALUE) return;
  FlushFileBuffers(writer.nmeaFile);
  CloseHandle(writer.nmeaFile);
  writer.nmeaFile = INVALID_HANDLE_VALUE;
}

bool writeNmea() {
  std::string& waiting = writer.nmeaWaiting;
  bool wrote = false;
  while (!waiting.empty()) {
    if (writer.nmeaFile == INVALID_HANDLE_VALUE && !openNmeaFile()) return false;
    // A full file ends at its last line end, so each file replays on its own.
    const DWORD limit = nmeaFileLimit;
    const size_t room = writer.nmeaSize < limit ? limit - writer.nmeaSize : 0;
    size_t take = waiting.size();
    const bool full = take >= room;
    if (full) {
      const size_t lineEnd = room > 0 ? waiting.rfind('\n', room - 1) : std::string::npos;
      take = lineEnd != std::string::npos ? lineEnd + 1 : room;
    }
    DWORD written = 0;
    const bool ok = WriteFile(writer.nmeaFile, waiting.data(), DWORD(take), &written, nullptr);
    waiting.erase(0, written);
    writer.nmeaSize += written;
    wrote = wrote || written > 0;
    if (!ok) return false;
    if (full) closeNmeaFile();
  }
  return !wrote || writer.nmeaFile == INVALID_HANDLE_VALUE || FlushFileBuffers(writer.nmeaFile);
}

// Takes over what the window's thread handed in, keeping what still waits
// within the limit.
void takeOver(std::vector<TrackPiece>& pieces, std::string& nmea) {
  size_t waitingBytes = 0;
  for (const TrackPiece& piece : writer.waiting) waitingBytes += piece.text.size();
  for (TrackPiece& piece : pieces) {
    if (piece.kind == TrackPiece::Points) {
      if (waitingBytes + piece.text.size() > waitingLimit) continue;
      waitingBytes += piece.text.size();
      if (!writer.waiting.empty() && writer.waiting.back().kind == TrackPiece::Points) {
        writer.waiting.back().text += piece.text;
        continue;
      }
    }
    writer.waiting.push_back(std::move(piece));
  }
  const size_t room = waitingLimit - std::min(waitingLimit, writer.nmeaWaiting.size());
  writer.nmeaWaiting.append(nmea, 0, std::min(room, nmea.size()));
}

DWORD writerMain(void*) {
  for (;;) {
    // Something to write, or after a failure the time to try again.
    const bool waiting = !writer.waiting.empty() || !writer.nmeaWaiting.empty();
    const int64_t retryIn = writer.retryAt - nowMs();
    WaitForSingleObject(wakeEvent, waiting ? DWORD(std::clamp<int64_t>(retryIn, 0, retrySpacing)) : INFINITE);
    // At most once a second, unless asked to hurry.
    for (;;) {
      EnterCriticalSection(&lock);
      const bool hurry = handover.hurry || handover.stop;
      LeaveCriticalSection(&lock);
      const int64_t due = writer.lastWrite + writeSpacing - nowMs();
      if (hurry || due <= 0) break;
      WaitForSingleObject(wakeEvent, DWORD(due));
    }
    EnterCriticalSection(&lock);
    std::vector<TrackPiece> pieces;
    pieces.swap(handover.track);
    std::string nmea;
    nmea.swap(handover.nmea);
    handover.trackBytes = 0;
    const uint64_t taken = handover.handed;
    const bool hurried = handover.hurry || handover.stop;
    const bool stop = handover.stop;
    handover.hurry = false;
    LeaveCriticalSection(&lock);

    takeOver(pieces, nmea);
    if (hurried || nowMs() >= writer.retryAt) {
      const bool trackOk = writeTrack();
      const bool nmeaOk = writeNmea();
      trackFailed = !trackOk;
      nmeaFailed = !nmeaOk;
      writer.retryAt = trackOk && nmeaOk ? 0 : nowMs() + retrySpacing;
    }
    writer.lastWrite = nowMs();
    if (stop) {
      if (writer.track.opener <= finishAtExitLimit) {
        if (writer.track.file != INVALID_HANDLE_VALUE) finishTrackFile(writer.track);
      } else {
        closeTrackFile(writer.track);
      }
      closeNmeaFile();
      writer = WriterState{};
    }
    EnterCriticalSection(&lock);
    handover.taken = taken;
    LeaveCriticalSection(&lock);
    SetEvent(writtenEvent);
    if (stop) return 0;
  }
}

// ------------------------------------------------------------ the window's side

void startWriter() {
  if (writerThread) return;
  if (!lockMade) {
    InitializeCriticalSection(&lock);
    lockMade = true;
  }
  if (!wakeEvent) wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!writtenEvent) writtenEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  handover = Handover{};
  writer = WriterState{};
  if (wakeEvent && writtenEvent) writerThread = CreateThread(nullptr, 0, writerMain, nullptr, 0, nullptr);
  if (!writerThread) trackFailed = nmeaFailed = true;
  // A run that ends by exit() rather than by Exit still finishes its files,
  // and the writer stops before the records it works on are destroyed.
  static const bool finishAtExit = std::atexit(finishRecordings) == 0;
  (void)finishAtExit;
}

// Wakes the writer only for the first of a second's pieces; it waits out
// the second by itself.
void handOver(TrackPiece piece) {
  startWriter();
  if (!writerThread) return;
  EnterCriticalSection(&lock);
  const bool wasEmpty = handover.track.empty() && handover.nmea.empty();
  // Only points are dropped when too much waits: a file's beginning and end always go.
  if (piece.kind != TrackPiece::Points || handover.trackBytes + piece.text.size() <= waitingLimit) {
    handover.trackBytes += piece.text.size();
    handover.handed += 1;
    if (piece.kind == TrackPiece::Points && !handover.track.empty() &&
        handover.track.back().kind == TrackPiece::Points) {
      handover.track.back().text += piece.text;
    } else {
      handover.track.push_back(std::move(piece));
    }
  }
  LeaveCriticalSection(&lock);
  if (wasEmpty) SetEvent(wakeEvent);
}

void addFix(const FixDetail& fix) {
  RecorderState& r = recorder;
  // Receivers of several systems send a GGA of each talker for one fix
  // (trimble-gngga-gpgga-8dp-west-rtk-10hz.nmea): the track takes the first.
  if (r.haveLast && fix.utcMilliseconds == r.lastFix) return;
  std::string text;
  const int64_t day = dayOf(fix.utcMilliseconds);
  if (!r.fileOpen || day != r.fileDay) {
    // One file a day, named by its first fix.
    handOver({TrackPiece::Begin, gpxTrackHeader(fix.utcMilliseconds), utcFileStem(fix.utcMilliseconds)});
    r.fileOpen = true;
    r.fileDay = day;
  } else if (r.newSegment || fix.utcMilliseconds - r.lastFix > segmentGap ||
             fix.utcMilliseconds < r.lastFix) {
    // After "Go", a pause, or time running back (a replay starting over).
    text = gpxSegmentBreak;
  }
  if (!appendGpxTrackPoint(fix, text)) return;
  handOver({TrackPiece::Points, std::move(text), {}});
  r.haveLast = true;
  r.lastFix = fix.utcMilliseconds;
  r.newSegment = false;
}

void releaseHeldFix() {
  if (!recorder.holding) return;
  recorder.holding = false;
  addFix(recorder.held);
}

// The time `ofDay` into the day, of the days around `near`, that lies
// closest to it.
int64_t onTheDayOf(int64_t near, int64_t ofDay) {
  int64_t time = dayOf(near) * millisecondsADay + ofDay;
  if (time - near > millisecondsADay / 2) time -= millisecondsADay;
  if (near - time > millisecondsADay / 2) time += millisecondsADay;
  return time;
}

}  // namespace

void recordTrackFix(const FixDetail& fix) {
  RecorderState& r = recorder;
  if (!r.trackOn || !fix.complete || fix.serial == r.lastSerial) return;
  r.lastSerial = fix.serial;
  // The first fix may come before the receiver's first RMC, dated by the
  // system's clock, which a computer without a clock battery keeps wrong:
  // it takes the date of the fix after it, when the receiver gave that one.
  if (!r.sawFix) {
    r.sawFix = true;
    if (!fix.dateFromReceiver) {
      r.held = fix;
      r.holding = true;
      return;
    }
  }
  if (r.holding) {
    if (fix.dateFromReceiver) {
      const int64_t ofDay = r.held.utcMilliseconds - dayOf(r.held.utcMilliseconds) * millisecondsADay;
      r.held.utcMilliseconds = onTheDayOf(fix.utcMilliseconds, ofDay);
    }
    releaseHeldFix();
  }
  addFix(fix);
}

void recordNmeaBytes(const char* bytes, DWORD count) {
  if (!recorder.nmeaOn || !bytes || count == 0) return;
  startWriter();
  if (!writerThread) return;
  EnterCriticalSection(&lock);
  const bool wasEmpty = handover.track.empty() && handover.nmea.empty();
  if (handover.nmea.size() + count <= waitingLimit) {
    handover.nmea.append(bytes, count);
    handover.handed += 1;
  }
  LeaveCriticalSection(&lock);
  if (wasEmpty) SetEvent(wakeEvent);
}

void startTrackSegment() { recorder.newSegment = true; }

void setTrackRecording(bool on) {
  if (!on) {
    releaseHeldFix();
    if (recorder.fileOpen) handOver({TrackPiece::Finish, {}, {}});
    recorder.fileOpen = false;
    recorder.haveLast = false;
    recorder.sawFix = false;
  }
  recorder.trackOn = on;
}

void setNmeaRecording(bool on) { recorder.nmeaOn = on; }
bool trackRecordingOn() { return recorder.trackOn; }
bool nmeaRecordingOn() { return recorder.nmeaOn; }

void waitForRecordings() {
  if (!writerThread) return;
  EnterCriticalSection(&lock);
  const uint64_t target = handover.handed;
  const bool pending = handover.taken < target;
  handover.hurry = pending;
  LeaveCriticalSection(&lock);
  if (!pending) return;
  SetEvent(wakeEvent);
  for (DWORD waited = 0; waited < finishWait; waited += 100) {
    EnterCriticalSection(&lock);
    const bool written = handover.taken >= target;
    LeaveCriticalSection(&lock);
    if (written) return;
    WaitForSingleObject(writtenEvent, 100);
  }
}

void finishRecordings() {
  releaseHeldFix();
  recorder.sawFix = false;
  if (!writerThread) return;
  EnterCriticalSection(&lock);
  handover.stop = true;
  LeaveCriticalSection(&lock);
  SetEvent(wakeEvent);
  WaitForSingleObject(writerThread, finishWait);
  CloseHandle(writerThread);
  writerThread = nullptr;
  recorder.fileOpen = false;
  recorder.haveLast = false;
}

void resetRecordings() {
  finishRecordings();
  recorder = RecorderState{};
  trackFailed = false;
  nmeaFailed = false;
  nmeaFileLimit = defaultNmeaFileLimit;
}

const char* recordingNotice() {
  const bool track = trackFailed, nmea = nmeaFailed;
  if (track && nmea) return "track and NMEA log not written";
  if (track) return "track not written";
  if (nmea) return "NMEA log not written";
  return "";
}

void setNmeaFileLimit(DWORD bytes) { nmeaFileLimit = bytes; }
