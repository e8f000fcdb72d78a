// Latency from the last byte of a GGA sentence arriving on a pseudo-terminal
// to the fix being placed (the receive step returning with it): a GGA alone
// at 4800 baud, and the GGA of 1 Hz bursts (GGA, RMC, GSA, three GSV) at
// 115200 baud. Goal: median under 30 ms.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/gps_fix.h"
#include "core/program_state.h"
#include "core/serial_link.h"
#include "gps/nmea_framing.h"
#include "gps/nmea_receiver.h"
#include "gps/receiver.h"
#include "platform/host.h"
#include "platform/port_table.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string line(const std::string& body) { return withNmeaChecksum(body) + "\r\n"; }

// A running link on a fresh pseudo-terminal; -1 when there is none.
int openLink(DWORD baud) {
  int master = -1, slave = -1;
  char name[128];
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return -1;
  close(slave);
  portTableConfigure({{5, name}});
  resetProgramState();
  serialLink.port = portTableOpen(5);
  DCB dcb = {};
  if (!GetCommState(serialLink.port, &dcb)) {
    close(master);
    return -1;
  }
  dcb.BaudRate = baud;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  SetCommState(serialLink.port, &dcb);
  serialLink.running = 1;
  return master;
}

void closeLink(int master) {
  CloseHandle(serialLink.port);
  serialLink.port = nullptr;
  close(master);
}

// Writes `bytes` at line speed from `start`; the time of the last byte of the
// first sentence goes to `firstEnd`.
void sendPaced(int master, const std::string& bytes, DWORD baud, Clock::time_point start,
               std::atomic<int64_t>& firstEnd) {
  const auto byteTime = std::chrono::duration<double>(10.0 / baud);
  const size_t first = bytes.find('\n');
  for (size_t i = 0; i < bytes.size();) {
    // Whole chunks of a few bytes as a UART's FIFO hands them on, but never
    // past the first sentence's end, so its last byte is timed alone.
    size_t n = std::min<size_t>(8, bytes.size() - i);
    if (i <= first) n = std::min(n, first + 1 - i);
    std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(byteTime * (i + n)));
    if (write(master, bytes.data() + i, n) != ssize_t(n)) return;
    i += n;
    if (i == first + 1) firstEnd = Clock::now().time_since_epoch().count();
  }
}

void report(benchmark::State& state, std::vector<double>& samples) {
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  state.counters["median_ms"] = samples[samples.size() / 2];
  state.counters["max_ms"] = samples.back();
}

void BM_LastByteToPlacedFix(benchmark::State& state) {
  const int master = openLink(4800);
  if (master < 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  const std::string gga = line("GPGGA,123519,4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,");
  std::vector<double> samples;
  for (auto _ : state) {
    std::atomic<int64_t> lastByte{0};
    gpsFix.hasFix = 0;
    std::thread receiver(
        [&] { sendPaced(master, gga, 4800, Clock::now() + std::chrono::milliseconds(10), lastByte); });
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(2);
    while (gpsFix.hasFix != 1 && Clock::now() < giveUp) gpsReceiveStep();
    const int64_t placed = Clock::now().time_since_epoch().count();
    receiver.join();
    if (gpsFix.hasFix != 1) {
      state.SkipWithError("no fix");
      break;
    }
    const double seconds = std::chrono::duration<double>(Clock::duration(placed - lastByte.load())).count();
    state.SetIterationTime(seconds);
    samples.push_back(seconds * 1000.0);
  }
  report(state, samples);
  closeLink(master);
}
BENCHMARK(BM_LastByteToPlacedFix)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

// One iteration is one second of a receiver sending its burst at 115200 baud
// while the program steps as it paints.
void BM_OneHertzBurstsAt115200(benchmark::State& state) {
  constexpr DWORD baud = 115200;
  const int master = openLink(baud);
  if (master < 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  const std::string burst = line("GPGGA,123519,4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,") +
                            line("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W") +
                            line("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1") +
                            line("GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00") +
                            line("GPGSV,3,2,11,14,25,170,00,16,57,208,39,18,67,296,40,19,40,246,00") +
                            line("GPGSV,3,3,11,22,42,067,42,24,14,311,43,27,05,244,00,,,,");
  std::vector<double> samples;
  Clock::time_point second = Clock::now() + std::chrono::milliseconds(100);
  for (auto _ : state) {
    std::atomic<int64_t> ggaEnd{0};
    gpsFix.hasFix = 0;
    std::thread receiver([&] { sendPaced(master, burst, baud, second, ggaEnd); });
    int64_t placed = 0;
    while (Clock::now() < second + std::chrono::milliseconds(900)) {
      gpsReceiveStep();
      if (gpsFix.hasFix == 1 && placed == 0) placed = Clock::now().time_since_epoch().count();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the paint between two steps
    }
    receiver.join();
    second += std::chrono::seconds(1);
    if (placed == 0) {
      state.SkipWithError("no fix");
      break;
    }
    const double seconds = std::chrono::duration<double>(Clock::duration(placed - ggaEnd.load())).count();
    state.SetIterationTime(seconds);
    samples.push_back(seconds * 1000.0);
  }
  report(state, samples);
  closeLink(master);
}
BENCHMARK(BM_OneHertzBurstsAt115200)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace
