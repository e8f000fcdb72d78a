// What recording costs a receiver sending 10 fixes a second (GGA, RMC, GSA
// and GSV each time): the receive steps run as the window runs them, for ten
// seconds, with recording off, with the track on, and with the track and the
// NMEA log on, side by side. Reported: processor time of the whole process
// (the writer thread and its flushes included) as a share of one core, and
// the median and longest time the window's thread spends in the steps of one
// fix. Goals: under 2 % of a core for the recording; no step over 1 ms.
#include "logs/recording.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/program_state.h"
#include "core/serial_link.h"
#include "gps/nmea_framing.h"
#include "gps/nmea_receiver.h"
#include "gps/receiver.h"
#include "platform/host.h"
#include "platform/port_table.h"
#include "platform/script/script_ports.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int port = 6;
constexpr int fixes = 100;  // ten seconds
constexpr auto fixSpacing = std::chrono::milliseconds(100);

std::string line(const std::string& body) { return withNmeaChecksum(body) + "\r\n"; }

// The sentences of fix i, a tenth of a second after fix i - 1.
std::string burst(int i) {
  char time[16], latitude[16];
  std::snprintf(time, sizeof time, "12%02d%02d.%d0", i / 600 % 60, i / 10 % 60, i % 10);
  std::snprintf(latitude, sizeof latitude, "4807.%04d", 380 + i);
  return line(std::string("GNGGA,") + time + "," + latitude + ",N,01131.0000,E,1,12,0.8,545.4,M,46.9,M,,") +
         line(std::string("GNRMC,") + time + ",A," + latitude + ",N,01131.0000,E,22.4,84.4,010524,,,A") +
         line("GNGSA,A,3,04,05,09,12,24,25,29,31,,,,,1.5,0.8,1.3") +
         line("GPGSV,3,1,12,04,56,227,45,05,35,288,41,09,67,054,47,12,13,320,34");
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void TenFixesASecond(benchmark::State& state) {
  // Into the build folder when run by hand; ./kestra.sh bench points it there too.
  if (!std::getenv("XDG_DATA_HOME"))
    setenv("XDG_DATA_HOME", (std::filesystem::current_path() / "bench-data").c_str(), 1);
  const int mode = int(state.range(0));  // 0 off, 1 track, 2 track and NMEA log
  for (auto _ : state) {
    resetProgramState();
    setTrackRecording(mode >= 1);
    setNmeaRecording(mode >= 2);
    portTableConfigure({{port, "script"}});
    serialLink = SerialLink{};
    nmeaReceiver = NmeaReceiver{};
    serialLink.port = portTableOpen(port);
    serialLink.running = 1;

    std::vector<double> stepMs;
    const double cpuBefore = cpuSeconds();
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < fixes; ++i) {
      std::this_thread::sleep_until(start + i * fixSpacing);
      const std::string bytes = burst(i);
      scriptPortQueueRead(port, bytes);
      const Clock::time_point before = Clock::now();
      gpsReceiveStep();
      stepMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
    }
    // The last second's write, too.
    std::this_thread::sleep_until(start + fixes * fixSpacing + std::chrono::milliseconds(1100));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = cpuSeconds() - cpuBefore;
    state.SetIterationTime(wall);

    CloseHandle(serialLink.port);
    serialLink.port = nullptr;
    resetRecordings();
    std::sort(stepMs.begin(), stepMs.end());
    state.counters["core_percent"] = 100.0 * cpu / wall;
    state.counters["step_median_ms"] = stepMs[stepMs.size() / 2];
    state.counters["step_max_ms"] = stepMs.back();
  }
  state.SetLabel(mode == 0 ? "recording off" : mode == 1 ? "track" : "track and NMEA log");
}
BENCHMARK(TenFixesASecond)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
