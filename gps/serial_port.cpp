// The port commands of the Set menu, "Go" and "Stp".
#include "gps/serial_port.h"

#include "core/command_ids.h"
#include "core/dialogs.h"
#include "core/gps_fix.h"
#include "core/serial_link.h"
#include "core/shell_state.h"
#include "gps/nmea_receiver.h"
#include "logs/recording.h"

namespace {

// A port counts as held only when the handle is neither nullptr (never opened, or closed) nor
// INVALID_HANDLE_VALUE (a failed open).
bool portHeld() { return serialLink.port != nullptr && serialLink.port != INVALID_HANDLE_VALUE; }

void showMessage(HWND owner, LPCWSTR text) { MessageBoxW(owner, text, u"Message", MB_OK); }

// Maps a frame-format menu command to the byte size and parity that startGps later writes into the
// port's DCB.
struct FrameFormat {
  int commandId;
  BYTE byteSize;
  BYTE parityCode;
};
// "E" is even parity and "O" odd, as the menu says.
constexpr FrameFormat frameFormats[] = {
    {IDM_8N1, 8, NOPARITY},   {IDM_7N1, 7, NOPARITY},  {IDM_8E1, 8, EVENPARITY},
    {IDM_7E1, 7, EVENPARITY}, {IDM_8O1, 8, ODDPARITY}, {IDM_7O1, 7, ODDPARITY},
};

}  // namespace

// n from 0 to 9 opens COM0: to COM9:; for example, n = 3 writes '3' over the zero and opens
// "COM3:". Any other n, or a failed open, leaves INVALID_HANDLE_VALUE and shows "no port!".
void openPort(HWND owner, int n) {
  // The open is exclusive: let go of the held port first so it can be chosen again.
  if (portHeld()) CloseHandle(serialLink.port);
  serialLink.port = INVALID_HANDLE_VALUE;
  if (n >= 0 && n <= 9) {
    WCHAR name[] = u"COM0:";
    name[3] = WCHAR(u'0' + n);
    // Share mode 0 asks for exclusive access, so the open fails while another program holds the
    // port.
    serialLink.port = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  if (serialLink.port == INVALID_HANDLE_VALUE) showMessage(owner, u"no port!");
}

void setBaudRate(DWORD baudRate) { serialLink.baudRate = baudRate; }

void forceNmeaWarnings(HWND owner) {
  static const LPCWSTR warnings[] = {
      u"WARNING! This will configure your GPS to factory default 4800 8N1 NMEA. SIRF not supported",
      u"Other GPS programs may not work properly unless you use the same setting there.",
      u"You may not be able to set it back to your previous setting! For Bluetooth GPS this is not needed.",
      u"If NO or not sure, Exit program now. If YES, press Start.",
  };
  for (LPCWSTR text : warnings) MessageBoxW(owner, text, u"WARNING", MB_OK);
  // The flag makes the next startGps that reaches the port setup send the reconfiguration
  // sentence.
  serialLink.forceNmea = 1;
}

// An id that matches no entry leaves the byte size and parity as they were.
void selectFrameFormat(int commandId) {
  for (const FrameFormat& format : frameFormats) {
    if (format.commandId != commandId) continue;
    serialLink.byteSize = format.byteSize;
    serialLink.parityCode = format.parityCode;
  }
}

void closePort(HWND owner) {
  serialLink.running = 0;
  showMessage(owner, u"Power off GPS");
  if (portHeld()) CloseHandle(serialLink.port);
  // Unlike a failed open, a closed port is marked nullptr.
  serialLink.port = nullptr;
}

// Applies baud rate, byte size, parity and one stop bit to the held port only after the running
// flag, silence count, track segment and hidden bars are set up.
void startGps(HWND owner) {
  serialLink.running = 1;
  // Silence is counted from here.
  nmeaReceiver.reception.dataTick = GetTickCount();
  nmeaReceiver.reception.dataLost = 0;
  startTrackSegment();
  showMessage(owner, u"Starting GPS");
  CommandBar_Show(shellState.commandBar, FALSE);
  showTaskBar(SW_HIDE);

  DCB dcb = {};
  dcb.DCBlength = sizeof(DCB);
  if (!GetCommState(serialLink.port, &dcb)) {
    showMessage(owner, u"COM port not responding!");
    return;
  }
  dcb.BaudRate = serialLink.baudRate;
  dcb.ByteSize = serialLink.byteSize;
  dcb.Parity = serialLink.parityCode;
  dcb.StopBits = ONESTOPBIT;
  if (!SetCommState(serialLink.port, &dcb)) {
    showMessage(owner, u"can't open port!");
    return;
  }
  if (serialLink.forceNmea == 1) {
    static const char command[] = "$PSRF100,1,4800,8,1,0*0E";
    static const char cr = 13, lf = 10;
    DWORD written = 0;
    // Subtracting 1 from sizeof leaves out the terminating zero; the CR and LF written next end
    // the sentence as NMEA requires.
    WriteFile(serialLink.port, command, sizeof(command) - 1, &written, nullptr);
    WriteFile(serialLink.port, &cr, 1, &written, nullptr);
    WriteFile(serialLink.port, &lf, 1, &written, nullptr);
    // Cleared after the writes, so one start sends the sentence and later starts do not.
    serialLink.forceNmea = 0;
  }
}

void stopGps(HWND owner) {
  showMessage(owner, u"Stopping GPS");
  serialLink.running = 0;
  // The port stays open; only the running flag and the fix are cleared.
  gpsFix.hasFix = 0;
}
