// Every test program, also one run by hand, records its tracks and logs into
// the build folder, never into the user's own.
#include <cstdlib>

namespace {

const bool dataFolderSet = [] {
  setenv("XDG_DATA_HOME", KESTRA_BINARY_DIR "/test-data", 0);
  return true;
}();

}  // namespace
