// Small pieces of the real window: key codes, filter texts, the display
// check and the dialog scale.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFontMetrics>
#include <QLibraryInfo>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/qt/qt_internal.h"
#include "platform/windows_internal.h"

// Maps a Qt key code to the program's virtual-key code. Letters and digits become their uppercase
// ASCII codes, and F1 to F24 count up from 0x70, so Key_F3 gives 0x72. Any other key gives 0,
// which keyPressEvent takes as nothing to post.
int virtualKeyFor(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Pause: return 0x13;
    case Qt::Key_CapsLock: return 0x14;
    case Qt::Key_Meta: return 0x5B;
    case Qt::Key_Menu: return 0x5D;
    // The punctuation keys of a US keyboard.
    case Qt::Key_Semicolon: return 0xBA;
    case Qt::Key_Equal: return 0xBB;
    case Qt::Key_Comma: return 0xBC;
    case Qt::Key_Minus: return 0xBD;
    case Qt::Key_Period: return 0xBE;
    case Qt::Key_Slash: return 0xBF;
    case Qt::Key_QuoteLeft: return 0xC0;
    case Qt::Key_BracketLeft: return 0xDB;
    case Qt::Key_Backslash: return 0xDC;
    case Qt::Key_BracketRight: return 0xDD;
    case Qt::Key_Apostrophe: return 0xDE;
    default: return 0;
  }
}

// Builds Qt's "label (patterns)" filter. For text "Routes (*.gpx;*.rte)" and pattern
// "*.gpx;*.rte", the label's bracketed tail is swapped for "(*.gpx *.rte)", so the list is not
// shown twice. An empty pattern becomes "*", and an empty label gives just "(*)".
QString nameFilterFor(const std::u16string& text, const std::u16string& pattern) {
  QString label = QString::fromStdU16String(text).trimmed();
  // Qt separates patterns with blanks, the chooser's list with semicolons.
  QString raw = QString::fromStdU16String(pattern).trimmed();
  // The replace works on a copy, so raw keeps its semicolons for the match below. simplified()
  // then collapses "*.a; *.b" to "*.a *.b".
  QString patterns = QString(raw).replace(u';', u' ').simplified();
  if (patterns.isEmpty()) patterns = QStringLiteral("*");
  QString bracketed = u'(' + raw + u')';
  if (!raw.isEmpty() && label.endsWith(bracketed))
    return label.chopped(bracketed.size()) + u'(' + patterns + u')';
  if (label.isEmpty()) return u'(' + patterns + u')';
  return label + QStringLiteral(" (") + patterns + u')';
}

namespace {

// A local X display ("[unix]:N[.S]") answers on its socket; a remote one is
// left for Qt to try.
bool xDisplayReachable(const std::string& display) {
  // The display number follows the last colon. A name with no colon is no display and fails.
  size_t colon = display.rfind(':');
  if (colon == std::string::npos) return false;
  std::string host = display.substr(0, colon);
  // Only an empty host or "unix" is local; any other host passes here without a test.
  if (!host.empty() && host != "unix") return true;
  std::string number = display.substr(colon + 1);
  // The screen part is dropped, so ":0.1" probes the socket "/tmp/.X11-unix/X0".
  number = number.substr(0, number.find('.'));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
  std::string path = "/tmp/.X11-unix/X" + number;
  auto tryConnect = [](const std::string& name, bool abstract) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    size_t offset = abstract ? 1 : 0;
    // This keeps room for the leading zero byte of an abstract name, or for the trailing NUL of a
    // path, in sun_path.
    if (name.size() + offset >= sizeof address.sun_path) {
      ::close(fd);
      return false;
    }
    std::memcpy(address.sun_path + offset, name.data(), name.size());
    // An abstract address counts only its bytes after the leading zero that the {} initialiser
    // left. A path counts its NUL as well.
    socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + name.size() + (abstract ? 0 : 1));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    ::close(fd);
    return ok;
  };
  // The abstract socket is tried first, then the file in /tmp.
  return tryConnect(path, true) || tryConnect(path, false);
}

bool waylandPluginPresent() {
  // The Wayland plugin counts as present when Qt's platforms plugin directory holds any file named
  // libqwayland*.
  QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
  return !platforms.entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty();
}

std::string environment(const char* name) {
  // An unset variable and an empty one both come back empty, and the callers treat them the same.
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

}  // namespace

// Returns true without touching why. An X display that can't be reached is still accepted when
// Wayland is usable.
bool displayAvailable(std::string& why) {
  // A platform the user named is Qt's to open (offscreen, vnc, eglfs, ...).
  if (!environment("QT_QPA_PLATFORM").empty()) return true;
  std::string x = environment("DISPLAY");
  std::string wayland = environment("WAYLAND_DISPLAY");
  bool waylandUsable = !wayland.empty() && waylandPluginPresent();
  if (x.empty() && wayland.empty()) {
    why =
        "there is no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set); "
        "use --headless --script FILE to run without one";
    return false;
  }
  // A remote X host passes xDisplayReachable, so this only fails a local X socket that refuses the
  // connection.
  if (!x.empty() && !xDisplayReachable(x) && !waylandUsable) {
    why = "cannot connect to the X display \"" + x + "\"; use --headless --script FILE to run without one";
    return false;
  }
  if (x.empty() && !waylandUsable) {
    why =
        "DISPLAY is not set and Qt has no Wayland platform plugin (Debian package qt6-wayland); "
        "set DISPLAY or use --headless --script FILE";
    return false;
  }
  return true;
}

// Each dialog unit is raised to at least kDialogUnitX or kDialogUnitY. For example, an average
// width of 10 and a height of 24 give 2.5 and 3.0 before that floor is applied.
DialogScale dialogScaleFor(const QFont& font) {
  QFontMetrics metrics(font);
  // A dialog unit is a quarter of the average character width across and an
  // eighth of the text height down.
  double x = std::max<double>(kDialogUnitX, metrics.averageCharWidth() / 4.0);
  double y = std::max<double>(kDialogUnitY, metrics.height() / 8.0);
  return {x, y};
}
