// The script parser on arbitrary bytes: it must accept or refuse with a
// message naming the line, never crash or read past the text.
#include "platform/script/script.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Script script;
  std::string error;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!parseScript(text, "fuzz.kscript", "folder", script, error)) {
    if (error.rfind("fuzz.kscript:", 0) != 0) __builtin_trap();
    return 0;
  }
  for (const ScriptCommand& command : script.commands) {
    if (command.line < 1) __builtin_trap();
    if (!command.pathWritten.empty() && command.path.empty()) __builtin_trap();
  }
  return 0;
}
