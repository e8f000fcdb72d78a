// The link against a real pseudo-terminal standing in for the receiver.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "core/command_ids.h"
#include "core/driving_view.h"
#include "core/map_canvas.h"
#include "core/program_state.h"
#include "core/view_state.h"
#include "gps/serial_port.h"
#include "gps_test_support.h"
#include "map/view.h"
#include "platform/port_table_internal.h"
#include "platform/windows_internal.h"
#include "tests/support/test_backend.h"

using namespace gpstest;

namespace {

constexpr int ptyPort = 5;

// The receiver's end of a pseudo-terminal; the program opens the other end
// through a link name, as udev names a plugged-in receiver.
class Receiver {
 public:
  explicit Receiver(const std::filesystem::path& link) {
    int slave = -1;
    char name[128];
    if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) return;
    close(slave);
    std::filesystem::remove(link);
    std::filesystem::create_symlink(name, link);
  }
  ~Receiver() { hangUp(); }
  bool ok() const { return master_ >= 0; }
  termios settings() const {
    termios t = {};
    tcgetattr(master_, &t);
    return t;
  }
  // What the program wrote, waiting at most `ms` for the first byte.
  std::string received(int ms) const {
    std::string out;
    pollfd p = {master_, POLLIN, 0};
    while (poll(&p, 1, out.empty() ? ms : 50) > 0) {
      char buffer[256];
      ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) break;
      out.append(buffer, got);
    }
    return out;
  }
  void hangUp() {
    stopSending();
    if (master_ >= 0) close(master_);
    master_ = -1;
  }
  bool send(const std::string& bytes) {
    return write(master_, bytes.data(), bytes.size()) == ssize_t(bytes.size());
  }
  // Sends the bytes again and again until stopped, as a receiver sends every second.
  void startSending(const std::string& bytes) {
    sending_ = true;
    sender_ = std::thread([this, bytes] {
      while (sending_) {
        if (write(master_, bytes.data(), bytes.size()) < 0) break;
        usleep(5000);
      }
    });
  }
  void stopSending() {
    sending_ = false;
    if (sender_.joinable()) sender_.join();
  }
  // Sends one burst a second at the line speed of `baud` (10 bits a byte).
  void startBursts(std::vector<std::string> bursts, DWORD baud) {
    sending_ = true;
    sender_ = std::thread([this, bursts = std::move(bursts), baud] {
      using Clock = std::chrono::steady_clock;
      const auto byteTime = std::chrono::duration<double>(10.0 / baud);
      const Clock::time_point start = Clock::now();
      for (size_t second = 0; second < bursts.size() && sending_; ++second) {
        const Clock::time_point burstStart = start + std::chrono::seconds(second);
        std::this_thread::sleep_until(burstStart);
        const std::string& burst = bursts[second];
        for (size_t at = 0; at < burst.size() && sending_; at += 8) {
          std::this_thread::sleep_until(burstStart +
                                        std::chrono::duration_cast<Clock::duration>(byteTime * at));
          const size_t n = std::min<size_t>(8, burst.size() - at);
          if (write(master_, burst.data() + at, n) < 0) return;
        }
      }
    });
  }

 private:
  int master_ = -1;
  std::atomic<bool> sending_{false};
  std::thread sender_;
};

class PseudoTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    releasePort();
    link_ = std::filesystem::temp_directory_path() / ("kestra-gps-" + std::to_string(getpid()));
    receiver_ = std::make_unique<Receiver>(link_);
    ASSERT_TRUE(receiver_->ok());
    portTableConfigure({{ptyPort, link_.string()}});
    resetProgramState();
    openPort(nullptr, ptyPort);
    ASSERT_NE(serialLink.port, INVALID_HANDLE_VALUE);
  }
  void TearDown() override {
    receiver_.reset();
    releasePort();
    std::filesystem::remove(link_);
  }
  std::filesystem::path link_;
  std::unique_ptr<Receiver> receiver_;
};

TEST_F(PseudoTerminal, GoAppliesTheChosenSettings) {
  struct Case {
    DWORD baud;
    int frameCommand;
    speed_t speed;
    BYTE byteSize;
    BYTE parity;
  };
  // Linux pseudo-terminals keep speed and stop bits but force 8 bits without
  // parity, so those two are checked on the mapping to termios below.
  const Case cases[] = {
      {4800, IDM_8N1, B4800, 8, NOPARITY},     {9600, IDM_7N1, B9600, 7, NOPARITY},
      {19200, IDM_8E1, B19200, 8, EVENPARITY}, {38400, IDM_7E1, B38400, 7, EVENPARITY},
      {57600, IDM_8O1, B57600, 8, ODDPARITY},  {115200, IDM_7O1, B115200, 7, ODDPARITY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baud);
    setBaudRate(c.baud);
    selectFrameFormat(c.frameCommand);
    EXPECT_EQ(serialLink.byteSize, c.byteSize);
    EXPECT_EQ(serialLink.parityCode, c.parity);
    startGps(nullptr);
    const termios t = receiver_->settings();
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);  // raw
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
  }
}

TEST(SerialSettings, DataBitsParityAndStopBitsReachTermios) {
  struct Case {
    BYTE byteSize, parity, stopBits;
    tcflag_t size, parityFlags, stopFlag;
  };
  const Case cases[] = {
      {8, NOPARITY, ONESTOPBIT, CS8, 0, 0},
      {7, EVENPARITY, ONESTOPBIT, CS7, PARENB, 0},
      {8, ODDPARITY, ONESTOPBIT, CS8, PARENB | PARODD, 0},
      {7, NOPARITY, 2, CS7, 0, CSTOPB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.byteSize) * 100 + c.parity * 10 + c.stopBits);
    termios t = {};
    t.c_cflag = CS5 | PARENB | PARODD | CSTOPB | CRTSCTS;  // whatever the driver had
    DCB dcb = {};
    dcb.BaudRate = 9600;
    dcb.ByteSize = c.byteSize;
    dcb.Parity = c.parity;
    dcb.StopBits = c.stopBits;
    ASSERT_TRUE(ports::termiosFromDcb(dcb, t));
    EXPECT_EQ(t.c_cflag & CSIZE, c.size);
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD), c.parityFlags);
    EXPECT_EQ(t.c_cflag & CSTOPB, c.stopFlag);
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(cfgetospeed(&t), B9600);
  }
}

TEST_F(PseudoTerminal, ForceSendsTheSirfCommandOnceAtTheNextGo) {
  forceNmeaWarnings(nullptr);
  EXPECT_EQ(receiver_->received(0), "");  // nothing before "Go"
  startGps(nullptr);
  EXPECT_EQ(receiver_->received(1000), "$PSRF100,1,4800,8,1,0*0E\r\n");
  EXPECT_EQ(serialLink.forceNmea, 0);
  startGps(nullptr);
  EXPECT_EQ(receiver_->received(100), "");
}

// One burst a second for `seconds` at each speed, the course turning 40
// degrees a second; `between` stands for the paint between two receive steps.
// Every fix must reach the map in order and the fix must hold throughout.
void burstsReachTheMap(Receiver& receiver, const std::vector<DWORD>& speeds, int seconds,
                       const std::function<void()>& between) {
  for (DWORD baud : speeds) {
    SCOPED_TRACE(baud);
    std::vector<std::string> bursts;
    std::vector<float> latitudes;
    for (int second = 0; second < seconds; ++second) {
      char minutes[16];
      std::snprintf(minutes, sizeof minutes, "%07.4f", 7.0 + second * 0.0137);
      char course[16];
      std::snprintf(course, sizeof course, "%05.1f", std::fmod(84.4 + 40.0 * second, 360.0));
      const std::string time = "1235" + std::to_string(10 + second);
      bursts.push_back(
          line("GPGGA," + time + ",48" + minutes + ",N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,") +
          line("GPRMC," + time + ",A,48" + minutes + ",N,01131.000,E,022.4," + course + ",230394,003.1,W") +
          line("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1") +
          line("GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00") +
          line("GPGSV,3,2,11,14,25,170,00,16,57,208,39,18,67,296,40,19,40,246,00") +
          line("GPGSV,3,3,11,22,42,067,42,24,14,311,43,27,05,244,00,,,,"));
      latitudes.push_back(48.0f + float(7.0 + second * 0.0137) / 60.0f);
    }
    ASSERT_LT(bursts[0].size() * 10, size_t(baud));  // a burst fits its second
    placedFixes().clear();
    setBaudRate(baud);
    startGps(nullptr);
    receiver.startBursts(bursts, baud);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int stepsWithoutFix = 0;
    while (std::chrono::steady_clock::now() < end) {
      gpsReceiveStep();
      if (!placedFixes().empty() && gpsFix.hasFix != 1) ++stepsWithoutFix;
      between();
    }
    receiver.stopSending();
    EXPECT_EQ(stepsWithoutFix, 0);
    ASSERT_EQ(placedFixes().size(), latitudes.size());
    for (size_t i = 0; i < latitudes.size(); ++i) EXPECT_NEAR(placedFixes()[i].first, latitudes[i], 2e-6);
    stopGps(nullptr);
  }
}

TEST_F(PseudoTerminal, EveryFixOfOneHertzBurstsReachesTheMapAndTheFixHolds) {
  // About 12 s at each speed keeps the four under a minute.
  burstsReachTheMap(*receiver_, {4800, 9600, 38400, 115200}, 12,
                    [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
}

// The same with the map turning course up on a full HD screen between the
// steps: a turned paint takes longer than a plain one, and no sentence may
// be lost to it.
TEST_F(PseudoTerminal, EveryFixReachesTheMapWhileItTurnsCourseUp) {
  HWND window = testWindow();
  viewState = ViewState{};
  resizeScreen(1920, 1080);
  viewState.screenWidth = 1920;
  viewState.screenHeight = 1080;
  std::vector<COLORREF> pixels(size_t(4000) * 4000);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = COLORREF(i * 2654435761u) & 0x00FFFFFF;
  mapCanvas.pictureBitmap = CreateBitmap(4000, 4000, 1, 32, pixels.data());
  mapCanvas.pictureDc = CreateCompatibleDC(nullptr);
  SelectObject(mapCanvas.pictureDc, reinterpret_cast<HGDIOBJ>(mapCanvas.pictureBitmap));
  mapCanvas.mapLoaded = 1;
  viewState.centerX = viewState.centerY = 2000;
  drivingView.orientation = Orientation::CourseUp;
  int paints = 0;
  burstsReachTheMap(*receiver_, {4800, 115200}, 8, [&] {
    viewState.centerX = viewState.centerY = 2000;  // the fixes land off this map
    paintView(window);
    ++paints;
  });
  EXPECT_GT(paints, 100);
  EXPECT_NE(drivingView.mapAngle, 0.0f);  // it did turn
  resizeScreen(320, 240);
  // The next set-up's reset frees the canvas and the markers the paints loaded.
}

// A slow paint lets sentences pile up in the driver: the next step takes
// them all (up to the assembler's room) and every fix reaches the map.
TEST_F(PseudoTerminal, OneStepTakesEverythingTheDeviceHolds) {
  startGps(nullptr);
  for (int count : {1, 10, 48}) {
    SCOPED_TRACE(count);
    placedFixes().clear();
    std::string waiting;
    for (int i = 0; i < count; ++i)
      waiting +=
          line("GPGGA,1235" + std::to_string(10 + i) + ",4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,");
    ASSERT_LT(waiting.size(), sizeof nmeaReceiver.reception.lines.bytes);
    ASSERT_TRUE(receiver_->send(waiting));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the paint
    gpsReceiveStep();
    EXPECT_EQ(placedFixes().size(), size_t(count));
  }
  stopGps(nullptr);
}

TEST_F(PseudoTerminal, AReceiverThatGoesAwayFailsQuietlyAndWorksAgainAfterReopening) {
  const std::string gga = line("GPGGA,123519,4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,");
  startGps(nullptr);
  receiver_->startSending(gga);
  gpsReceiveStep();
  EXPECT_EQ(gpsFix.hasFix, 1);

  receiver_->hangUp();  // unplugged
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(gpsReceiveStep(), 0);
    EXPECT_EQ(gpsFix.hasFix, 0);
  }
  EXPECT_EQ(serialLink.running, 1);

  receiver_ = std::make_unique<Receiver>(link_);  // plugged in again
  ASSERT_TRUE(receiver_->ok());
  closePort(nullptr);
  openPort(nullptr, ptyPort);
  ASSERT_NE(serialLink.port, INVALID_HANDLE_VALUE);
  startGps(nullptr);
  receiver_->startSending(gga);
  gpsReceiveStep();
  EXPECT_EQ(gpsFix.hasFix, 1);
}

TEST_F(PseudoTerminal, ChoosingTheHeldPortAgainReopensIt) {
  HANDLE first = serialLink.port;
  openPort(nullptr, ptyPort);
  EXPECT_NE(serialLink.port, INVALID_HANDLE_VALUE);
  EXPECT_NE(portTableDescribe(serialLink.port), "");
  EXPECT_EQ(portTableDescribe(first), first == serialLink.port ? portTableDescribe(first) : "");
}

}  // namespace
