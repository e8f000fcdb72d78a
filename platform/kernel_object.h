// Files, ports, threads and events behind HANDLE.
#pragma once

#include "platform/platform.h"

struct KernelObject {
  virtual ~KernelObject() = default;
  virtual BOOL read(void* buffer, DWORD toRead, DWORD* read) = 0;
  virtual BOOL write(const void* buffer, DWORD toWrite, DWORD* written) = 0;
  virtual DWORD size(DWORD* high) {
    if (high) *high = 0;
    return INVALID_FILE_SIZE;
  }
  virtual DWORD seek(LONG, DWORD) { return INVALID_SET_FILE_POINTER; }
  virtual BOOL flush() { return FALSE; }
  virtual BOOL setEnd() { return FALSE; }
  // Threads and events: true once signalled (an automatic event is reset by
  // the wait that sees it), false when the time ran out.
  virtual bool wait(DWORD) { return false; }
  // Called by CloseHandle before the object is deleted.
  virtual BOOL close() { return TRUE; }
  virtual BOOL getCommState(DCB*) { return FALSE; }
  virtual BOOL setCommState(const DCB*) { return FALSE; }
  virtual BOOL purge(DWORD) { return FALSE; }
};
