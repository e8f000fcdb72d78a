// About boxes opened and closed one after another by the whole program,
// headless, as a long run opens dialogs: the time for each must not grow with
// the number opened before it (the complexity fit reads O(N)), and neither
// may the memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "app/app.h"
#include "core/command_ids.h"
#include "core/program_state.h"
#include "platform/backend.h"
#include "platform/script/script.h"
#include "resources/resources.h"

namespace {

long peakKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// One run of the program whose script opens N About boxes (each answered
// IDCANCEL at once) and exits.
void BM_AboutBoxesOpenedAndClosed(benchmark::State& state) {
  std::string text;
  for (int64_t i = 0; i < state.range(0); ++i) text += "command " + std::to_string(IDM_ABOUT) + "\n";
  text += "command " + std::to_string(IDM_EXIT) + "\n";
  const long before = peakKb();
  for (auto _ : state) {
    state.PauseTiming();
    Script script;
    std::string error;
    if (!parseScript(text, "dialogs.kscript", "", script, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    resetProgramState();
    platformStartWithBackend(makeScriptBackend(std::move(script), 320, 240));
    state.ResumeTiming();
    appMain(&kestraResources, nullptr, nullptr, SW_SHOW);
    state.PauseTiming();
    platformStop();
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
  // The parsed script itself (a few hundred bytes a command) is part of it.
  state.counters["peakGrowthKb"] = double(peakKb() - before);
}
BENCHMARK(BM_AboutBoxesOpenedAndClosed)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(80000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
