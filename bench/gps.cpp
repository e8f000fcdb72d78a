// Latency from the last byte of a GGA sentence arriving on a pseudo-terminal
// at 4800 baud to the fix being placed (the receive step returning with it).
// Goal: median under 30 ms.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/gps_fix.h"
#include "core/serial_link.h"
#include "gps/nmea_receiver.h"
#include "gps/receiver.h"
#include "platform/host.h"
#include "platform/port_table.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_LastByteToPlacedFix(benchmark::State& state) {
  int master = -1, slave = -1;
  char name[128];
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  close(slave);
  portTableConfigure({{5, name}});
  serialLink = SerialLink{};
  serialLink.port = portTableOpen(5);
  DCB dcb = {};
  if (!GetCommState(serialLink.port, &dcb)) {
    state.SkipWithError("port did not open");
    return;
  }
  dcb.BaudRate = 4800;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  SetCommState(serialLink.port, &dcb);
  serialLink.running = 1;

  const std::string gga = "$GPGGA,123519,4807.0380,N,01131.0000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
  const auto byteTime = std::chrono::microseconds(10 * 1000000 / 4800);
  std::vector<double> samples;
  for (auto _ : state) {
    std::atomic<int64_t> lastByte{0};
    std::thread receiver([&] {
      // Let the step purge and start its read, then send at line speed.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      for (size_t i = 0; i < gga.size(); ++i) {
        if (i + 1 == gga.size()) lastByte = Clock::now().time_since_epoch().count();
        if (write(master, &gga[i], 1) != 1) break;
        std::this_thread::sleep_for(byteTime);
      }
    });
    gpsReceiveStep();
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
  if (!samples.empty()) {
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples[samples.size() / 2];
    state.counters["max_ms"] = samples.back();
  }
  CloseHandle(serialLink.port);
  serialLink.port = nullptr;
  close(master);
}
BENCHMARK(BM_LastByteToPlacedFix)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace
