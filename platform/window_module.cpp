// The real window from its module: a headless run, and every test, starts
// without loading Qt and the thirty libraries under it.
#include <cstdio>

#include "platform/backend.h"
#include "platform/program_module.h"

#ifndef KESTRA_WINDOW_MODULE
#define KESTRA_WINDOW_MODULE ""  // built without Qt
#endif

std::unique_ptr<Backend> makeWindowModuleBackend(const HostOptions& options) {
  std::string why;
  auto entry = reinterpret_cast<RealBackendFactory (*)()>(
      openProgramModule("libkestra_window.so", KESTRA_WINDOW_MODULE, "kestraWindowBackend", why));
  RealBackendFactory factory = entry ? entry() : nullptr;
  if (!factory) {
    std::fprintf(stderr, "kestra: the real window is unavailable (%s); use --headless --script FILE\n",
                 why.c_str());
    return nullptr;
  }
  return factory(options);
}
