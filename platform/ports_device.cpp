// Ports on file descriptors: serial devices through termios, and TCP feeds
// (raw NMEA, or gpsd's NMEA stream).
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/port_table_internal.h"

namespace ports {
namespace {

int millisecondsUntil(Clock::time_point deadline) {
  // Rounding up keeps poll from waking just before the deadline and looping with a 0 ms wait. A
  // deadline already passed gives 0.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : int(left);
}

// Owns fd_ and closes it when destroyed. Reads wait with poll, so fd_ is expected to be
// non-blocking.
class DescriptorPort : public Port {
 public:
  DescriptorPort(int number, const std::string& device, int fd) : Port(number, device), fd_(fd) {}
  // Inside the destructor, a virtual call resolves to this class's closeDevice.
  ~DescriptorPort() override { closeDevice(); }

  // Waits for the end of a sentence (or the time-out), then takes everything
  // else already there, up to toRead bytes; a device that has gone away fails
  // after a short wait.
  BOOL read(void* buffer, DWORD toRead, DWORD* read) override {
    if (read) *read = 0;
    if (fd_ < 0 || !buffer) return gone();
    auto* out = static_cast<unsigned char*>(buffer);
    // The deadline is fixed once for the whole read, so repeated polls do not extend it.
    const Clock::time_point deadline = Clock::now() + readTimeout(toRead);
    SentenceWatch watch;
    DWORD n = 0;
    while (n < toRead) {
      pollfd p = {fd_, POLLIN, 0};
      // Until a sentence end has been kept, poll waits for the time left. After that it uses a 0
      // timeout and only collects bytes that are already there.
      int ready = ::poll(&p, 1, watch.done() ? 0 : millisecondsUntil(deadline));
      if (ready < 0 && errno == EINTR) continue;
      // Once some bytes are taken, an error still returns them as a success. Only an empty read
      // fails through gone().
      if (ready < 0) return n ? finish(n, read) : gone();
      if (ready == 0) break;
      // Readiness without POLLIN, such as a hang-up or error, is handled like a read error.
      if (!(p.revents & POLLIN)) return n ? finish(n, read) : gone();
      unsigned char chunk[1024];
      // The request is capped at toRead - n, so extra bytes stay in the kernel buffer for the next
      // read.
      ssize_t got = ::read(fd_, chunk, std::min<size_t>(sizeof chunk, toRead - n));
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      // A 0 from read means the other end closed, and it is handled like an error.
      if (got <= 0) return n ? finish(n, read) : gone();
      for (ssize_t i = 0; i < got; ++i) {
        // Dropped bytes are not counted and never reach the watch. So a sentence end must be seen
        // among kept bytes, with at least four kept before the LF in this read.
        if (keep(chunk[i])) watch.feed(out[n++] = chunk[i]);
      }
    }
    // A time-out with nothing received is still a success with 0 bytes.
    return finish(n, read);
  }

 protected:
  // A filter on the incoming bytes (gpsd's JSON lines); true keeps the byte.
  virtual bool keep(unsigned char) { return true; }

  bool writeBytes(const void* buffer, DWORD toWrite, DWORD* written) override {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    // The two-second budget covers the whole write, not each chunk.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);
    DWORD done = 0;
    while (fd_ >= 0 && done < toWrite) {
      ssize_t put = sendBytes(bytes + done, toWrite - done);
      if (put > 0) {
        done += DWORD(put);
        continue;
      }
      if (put < 0 && errno == EINTR) continue;
      // On a full buffer, it waits until the descriptor is writable or the deadline passes, then
      // tries again. Anything else, including a 0 return, stops the loop.
      if (put < 0 && errno == EAGAIN) {
        pollfd p = {fd_, POLLOUT, 0};
        if (::poll(&p, 1, millisecondsUntil(deadline)) > 0) continue;
      }
      break;
    }
    *written = done;
    // A partial write reports the bytes sent and returns false.
    return done == toWrite;
  }
  // Subclasses can replace the system call. StreamPort uses send with flags.
  virtual ssize_t sendBytes(const unsigned char* bytes, size_t count) { return ::write(fd_, bytes, count); }

  void closeDevice() override {
    if (fd_ >= 0) ::close(fd_);
    // Setting fd_ to -1 makes a second close a no-op and sends later reads through gone().
    fd_ = -1;
  }

  // Drops what has arrived so far.
  void drain() {
    unsigned char chunk[512];
    // At most 256 receives of 512 bytes each are taken, so a flood of data cannot keep the loop
    // running forever.
    for (int i = 0; i < 256 && fd_ >= 0; ++i) {
      ssize_t got = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
      if (got <= 0) return;
      // Dropped bytes still pass through keep, so the gpsd line filter stays in step with the
      // stream.
      for (ssize_t j = 0; j < got; ++j) keep(chunk[j]);
    }
  }

  int fd_;

 private:
  static BOOL finish(DWORD n, DWORD* read) {
    if (read) *read = n;
    return TRUE;
  }
  BOOL gone() {
    // Sleeping before the failure stops a caller that retries a vanished device in a loop from
    // spinning.
    std::this_thread::sleep_for(goneWait);
    return FALSE;
  }
};

// ------------------------------------------------------------ serial devices

speed_t speedCode(DWORD baud) {
  // These are the same six speeds that setCommState accepts. B0 marks anything else, and
  // termiosFromDcb treats it as a failure.
  switch (baud) {
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
  }
}

DWORD baudOf(speed_t code) {
  // This list is wider than speedCode's, so a device left at another speed by something else still
  // reads back. An unknown code gives 0.
  switch (code) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    default: return 0;
  }
}

class SerialPort : public DescriptorPort {
 public:
  using DescriptorPort::DescriptorPort;
  // Calling SerialPort's closeDevice here releases exclusive mode before the base destructor runs,
  // which would only use the base version.
  ~SerialPort() override { SerialPort::closeDevice(); }

  // The settings are read back from the device's current termios, not from dcb_, so they reflect
  // what the driver really holds.
  BOOL getCommState(DCB* dcb) override {
    termios t;
    if (!dcb || fd_ < 0 || ::tcgetattr(fd_, &t) != 0) return FALSE;
    *dcb = DCB{};
    dcb->DCBlength = sizeof(DCB);
    dcb->BaudRate = baudOf(::cfgetospeed(&t));
    dcb->flags = fBinary | ((t.c_iflag & INPCK) ? fParity : 0) | ((t.c_cflag & CRTSCTS) ? fOutxCtsFlow : 0) |
                 ((t.c_iflag & IXON) ? fOutX : 0) | ((t.c_iflag & IXOFF) ? fInX : 0);
    switch (t.c_cflag & CSIZE) {
      case CS5: dcb->ByteSize = 5; break;
      case CS6: dcb->ByteSize = 6; break;
      case CS7: dcb->ByteSize = 7; break;
      // The default branch covers CS8.
      default: dcb->ByteSize = 8; break;
    }
    dcb->Parity = !(t.c_cflag & PARENB) ? NOPARITY : (t.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
    dcb->StopBits = (t.c_cflag & CSTOPB) ? 2 : ONESTOPBIT;
    dcb->XonChar = char(t.c_cc[VSTART]);
    dcb->XoffChar = char(t.c_cc[VSTOP]);
    return TRUE;
  }

  BOOL purge(DWORD flags) override {
    if (fd_ < 0) return FALSE;
    // Receive and transmit purge flags each flush only their own queue.
    if (flags & (PURGE_RXCLEAR | PURGE_RXABORT)) ::tcflush(fd_, TCIFLUSH);
    if (flags & (PURGE_TXCLEAR | PURGE_TXABORT)) ::tcflush(fd_, TCOFLUSH);
    return TRUE;
  }

 protected:
  // It starts from the current termios, so the raw-mode settings made at open survive. Only the
  // fields termiosFromDcb clears are changed.
  bool applySettings(const DCB& dcb) override {
    termios t;
    if (fd_ < 0 || ::tcgetattr(fd_, &t) != 0 || !termiosFromDcb(dcb, t)) return false;
    return ::tcsetattr(fd_, TCSANOW, &t) == 0;
  }

  void closeDevice() override {
    // This releases the TIOCEXCL taken at open before the descriptor is closed.
    if (fd_ >= 0) ::ioctl(fd_, TIOCNXCL);
    DescriptorPort::closeDevice();
  }
};

// ------------------------------------------------------------ TCP and gpsd

class StreamPort : public DescriptorPort {
 public:
  StreamPort(int number, const std::string& device, int fd, bool gpsd)
      : DescriptorPort(number, device, fd), gpsd_(gpsd) {}

  BOOL purge(DWORD flags) override {
    if (fd_ < 0) return FALSE;
    // Only incoming data is dropped, since a socket has no output queue to discard.
    if (flags & (PURGE_RXCLEAR | PURGE_RXABORT)) drain();
    return TRUE;
  }

 protected:
  // gpsd interleaves its own JSON reports, one a line, with the NMEA.
  bool keep(unsigned char byte) override {
    if (!gpsd_) return true;
    // A '{' at the start of a line begins a JSON report. The report is dropped up to and including
    // its '\n'. For "{...}\n$GP...", the first line goes and the '$' is kept.
    if (lineStart_ && byte == '{') inJson_ = true;
    const bool kept = !inJson_;
    lineStart_ = byte == '\n';
    // The state lives in the object, so a report split across two reads is still dropped.
    if (lineStart_) inJson_ = false;
    return kept;
  }
  ssize_t sendBytes(const unsigned char* bytes, size_t count) override {
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE. MSG_DONTWAIT is what
    // makes writeBytes see EAGAIN.
    return ::send(fd_, bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT);
  }

 private:
  bool gpsd_;
  bool lineStart_ = true;
  bool inJson_ = false;
};

bool splitAddress(const std::string& address, const char* defaultPort, std::string& host, std::string& port) {
  std::string rest = address;
  // A bracketed host such as "[::1]:2947" gives host "::1" and port "2947". "[::1]" alone takes
  // the default port.
  if (!rest.empty() && rest[0] == '[') {
    size_t close = rest.find(']');
    if (close == std::string::npos) return false;
    host = rest.substr(1, close - 1);
    rest = rest.substr(close + 1);
    if (rest.empty()) {
      port = defaultPort ? defaultPort : "";
    } else if (rest[0] == ':') {
      port = rest.substr(1);
    } else {
      return false;
    }
  } else {
    // Otherwise the last colon splits the address: "host:10110" gives "host" and "10110".
    size_t colon = rest.rfind(':');
    if (colon == std::string::npos) {
      host = rest;
      port = defaultPort ? defaultPort : "";
    } else {
      host = rest.substr(0, colon);
      port = rest.substr(colon + 1);
    }
  }
  // With no default port, an address without a port fails. So "tcp:" addresses must name a port.
  return !host.empty() && !port.empty();
}

int connectTo(const std::string& host, const std::string& port) {
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  // Each resolved address is tried in turn. The loop ends as soon as fd holds a connected socket.
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    // The socket is created non-blocking, which both the connect wait here and the later reads and
    // writes rely on.
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
    bool connected = false;
    // A connect that is still in progress gets up to 3000 ms to become writable. SO_ERROR then
    // tells whether it really succeeded.
    if (errno == EINPROGRESS) {
      pollfd p = {fd, POLLOUT, 0};
      int error = 0;
      socklen_t length = sizeof error;
      connected = ::poll(&p, 1, 3000) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
                  error == 0;
    }
    if (!connected) {
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  return fd;
}

}  // namespace

bool termiosFromDcb(const DCB& dcb, termios& t) {
  const speed_t speed = speedCode(dcb.BaudRate);
  // Input and output speeds are set to the same value. An unsupported speed fails before any flag
  // changes.
  if (speed == B0 || ::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0) return false;
  t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  // CLOCAL ignores modem control lines and CREAD enables the receiver. A ByteSize other than 7
  // gives 8 data bits.
  t.c_cflag |= CLOCAL | CREAD | (dcb.ByteSize == 7 ? CS7 : CS8);
  if (dcb.Parity != NOPARITY) t.c_cflag |= PARENB | (dcb.Parity == ODDPARITY ? PARODD : 0);
  if (dcb.StopBits != ONESTOPBIT) t.c_cflag |= CSTOPB;
  if (dcb.flags & fOutxCtsFlow) t.c_cflag |= CRTSCTS;
  // Software flow control and input parity checking follow the DCB flag bits declared in the
  // header.
  t.c_iflag &= ~tcflag_t(IXON | IXOFF | INPCK);
  t.c_iflag |= ((dcb.flags & fOutX) ? IXON : 0) | ((dcb.flags & fInX) ? IXOFF : 0) |
               ((dcb.flags & fParity) ? INPCK : 0);
  return true;
}

std::unique_ptr<Port> openSerialPort(int number, const std::string& device, const std::string& path) {
  // O_NONBLOCK keeps open from waiting on modem lines. Later reads get their waiting from poll
  // instead.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  termios t;
  // Exclusive: a second opener, even root in this program, is refused.
  if (::tcgetattr(fd, &t) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
    ::close(fd);
    return nullptr;
  }
  ::cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  // With VMIN and VTIME at 0, read returns at once with whatever is present.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  // On failure, exclusive mode is undone before the descriptor closes.
  if (::tcsetattr(fd, TCSANOW, &t) != 0) {
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<SerialPort>(number, device, fd);
}

std::unique_ptr<Port> openTcpPort(int number, const std::string& device, const std::string& address,
                                  bool gpsd) {
  std::string host, port;
  // gpsd feeds default to port 2947, gpsd's standard port. Plain TCP feeds have no default.
  if (!splitAddress(address, gpsd ? "2947" : nullptr, host, port)) return nullptr;
  int fd = connectTo(host, port);
  if (fd < 0) return nullptr;
  if (gpsd) {
    static const char watch[] = "?WATCH={\"enable\":true,\"nmea\":true}\n";
    // This asks gpsd to stream raw NMEA. Its JSON replies are later removed by StreamPort::keep.
    // The terminating NUL is not sent.
    if (::send(fd, watch, sizeof watch - 1, MSG_NOSIGNAL) != ssize_t(sizeof watch - 1)) {
      ::close(fd);
      return nullptr;
    }
  }
  return std::make_unique<StreamPort>(number, device, fd, gpsd);
}

}  // namespace ports
