// Threads, events, critical sections and the two clocks over the C++ library.
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/kernel_object.h"
#include "platform/platform.h"

namespace {

// Base for objects that can only be waited on: read and write always fail and report zero bytes
// moved.
class Waitable : public KernelObject {
 public:
  BOOL read(void*, DWORD, DWORD* read) override {
    if (read) *read = 0;
    return FALSE;
  }
  BOOL write(const void*, DWORD, DWORD* written) override {
    if (written) *written = 0;
    return FALSE;
  }
};

// What the thread and its handle share: the handle may go first.
struct ThreadState {
  std::mutex lock;
  std::condition_variable ended;
  // Set by the thread, under the lock, once its start routine returns; wait and close read it
  // under the same lock.
  bool done = false;
};

class ThreadObject final : public Waitable {
 public:
  // The lambda holds its own shared pointer to the state, so the state outlives a handle that is
  // closed while the thread still runs.
  ThreadObject(LPTHREAD_START_ROUTINE start, void* parameter) : state_(std::make_shared<ThreadState>()) {
    thread_ = std::thread([state = state_, start, parameter] {
      start(parameter);
      std::lock_guard<std::mutex> hold(state->lock);
      state->done = true;
      state->ended.notify_all();
    });
  }
  // Destroying the handle never blocks on a running thread: close detaches it.
  ~ThreadObject() override { close(); }

  // True once the start routine has returned; with a finite wait, false when the time runs out
  // first.
  bool wait(DWORD milliseconds) override {
    std::unique_lock<std::mutex> hold(state_->lock);
    auto done = [this] { return state_->done; };
    if (milliseconds == INFINITE) {
      state_->ended.wait(hold, done);
      return true;
    }
    return state_->ended.wait_for(hold, std::chrono::milliseconds(milliseconds), done);
  }

  // A finished thread is joined and a running one detached, so close never waits for it. After
  // either, the thread is no longer joinable, so a second close (as from the destructor) returns
  // TRUE at once.
  BOOL close() override {
    if (!thread_.joinable()) return TRUE;
    bool done = false;
    {
      std::lock_guard<std::mutex> hold(state_->lock);
      done = state_->done;
    }
    if (done) {
      thread_.join();
    } else {
      thread_.detach();
    }
    return TRUE;
  }

 private:
  std::shared_ptr<ThreadState> state_;
  std::thread thread_;
};

class EventObject final : public Waitable {
 public:
  EventObject(bool manualReset, bool signalled) : manualReset_(manualReset), signalled_(signalled) {}

  // Only becoming signalled wakes waiters; clearing the flag needs no notification.
  void set(bool signalled) {
    std::lock_guard<std::mutex> hold(lock_);
    signalled_ = signalled;
    if (signalled) changed_.notify_all();
  }

  bool wait(DWORD milliseconds) override {
    std::unique_lock<std::mutex> hold(lock_);
    auto signalled = [this] { return signalled_; };
    bool seen = true;
    if (milliseconds == INFINITE) {
      changed_.wait(hold, signalled);
    } else {
      seen = changed_.wait_for(hold, std::chrono::milliseconds(milliseconds), signalled);
    }
    // An auto-reset event is consumed by the first wait that sees it. notify_all wakes every
    // waiter, but the others re-check the predicate under the lock, find it false and keep
    // waiting.
    if (seen && !manualReset_) signalled_ = false;
    return seen;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  const bool manualReset_;
  bool signalled_;
};

// Null, the invalid handle and handles of any other kind (the dynamic_cast fails) all give null,
// so SetEvent and ResetEvent return FALSE for them.
EventObject* asEvent(HANDLE object) {
  if (!object || object == INVALID_HANDLE_VALUE) return nullptr;
  return dynamic_cast<EventObject*>(object);
}

}  // namespace

// The thread id is always reported as zero, and the stack size and flags are ignored. If the
// thread cannot be started, the exception is caught and the caller gets null.
HANDLE CreateThread(void*, SIZE_T, LPTHREAD_START_ROUTINE start, void* parameter, DWORD, DWORD* threadId) {
  if (threadId) *threadId = 0;
  if (!start) return nullptr;
  try {
    return new ThreadObject(start, parameter);
  } catch (const std::exception&) {
    return nullptr;
  }
}

HANDLE CreateEventW(void*, BOOL manualReset, BOOL initialState, LPCWSTR) {
  try {
    return new EventObject(manualReset != FALSE, initialState != FALSE);
  } catch (const std::exception&) {
    return nullptr;
  }
}

BOOL SetEvent(HANDLE event) {
  EventObject* e = asEvent(event);
  if (!e) return FALSE;
  e->set(true);
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  EventObject* e = asEvent(event);
  if (!e) return FALSE;
  e->set(false);
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  if (!object || object == INVALID_HANDLE_VALUE) return WAIT_FAILED;
  return object->wait(milliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

// The section owns a heap-allocated recursive mutex, so one thread may enter it several times.
// Enter and Leave assume that Initialize ran and Delete has not.
void InitializeCriticalSection(CRITICAL_SECTION* section) {
  if (section) section->lock = new std::recursive_mutex;
}
void EnterCriticalSection(CRITICAL_SECTION* section) {
  static_cast<std::recursive_mutex*>(section->lock)->lock();
}
void LeaveCriticalSection(CRITICAL_SECTION* section) {
  static_cast<std::recursive_mutex*>(section->lock)->unlock();
}
void DeleteCriticalSection(CRITICAL_SECTION* section) {
  if (!section) return;
  delete static_cast<std::recursive_mutex*>(section->lock);
  section->lock = nullptr;
}

// Steady-clock nanoseconds, matching the frequency of 10^9: a difference of 2,500,000,000 counts
// is 2.5 seconds.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  count->QuadPart = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  frequency->QuadPart = 1000000000;
  return TRUE;
}

// UTC from the real-time clock. tm_year counts from 1900 and tm_mon from 0, hence the offsets; a
// tv_nsec of 987654321 gives 987 milliseconds.
void GetSystemTime(SYSTEMTIME* time) {
  if (!time) return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm utc{};
  const time_t seconds = now.tv_sec;
  gmtime_r(&seconds, &utc);
  time->wYear = WORD(utc.tm_year + 1900);
  time->wMonth = WORD(utc.tm_mon + 1);
  time->wDayOfWeek = WORD(utc.tm_wday);
  time->wDay = WORD(utc.tm_mday);
  time->wHour = WORD(utc.tm_hour);
  time->wMinute = WORD(utc.tm_min);
  time->wSecond = WORD(utc.tm_sec);
  time->wMilliseconds = WORD(now.tv_nsec / 1000000);
}
