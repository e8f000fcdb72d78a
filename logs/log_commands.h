// The Autolog menu's commands.
#pragma once

#include "logs/gpx_reader.h"
#include "platform/platform.h"

INT_PTR AutologSaveDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR AutologLoadDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
bool writeAutologFile(HWND owner, LPCWSTR path);
bool readAutologFile(HWND owner, LPCWSTR path);
void eraseAutolog(HWND owner);
void showTripInfo(HWND window);
INT_PTR ManualLogDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Append a file's bytes to, or write the notebook as, 8-bit Latin-1 text.
bool appendTextFile(LPCWSTR path);
bool writeTextFile(LPCWSTR path);

// Streams a GPX file through the reader into `sink`, a block at a time.
enum class GpxFileResult { Read, CannotOpen, NotGpx };
GpxFileResult readGpxFile(LPCWSTR path, GpxSink& sink);
