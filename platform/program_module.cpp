/*
 * Loads a shared module and returns the address of its entry symbol. It tries fileName in the
 * running executable's folder first, then builtPath, and uses the first absolute, readable path
 * that loads and exports entry. why keeps the reason from the last failed attempt, and the result
 * is null when none succeeds.
 */
#include "platform/program_module.h"

#include <dlfcn.h>
#include <unistd.h>

namespace {

std::string executableFolder() {
  std::string path(4096, '\0');
  // readlink does not add a terminator, so the string is resized to the n bytes returned.
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return {};
  path.resize(size_t(n));
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

void* openProgramModule(const char* fileName, const char* builtPath, const char* entry, std::string& why) {
  why = std::string(fileName) + " not found";
  const std::string folder = executableFolder();
  for (const std::string& path :
       {folder.empty() ? std::string() : folder + "/" + fileName, std::string(builtPath ? builtPath : "")}) {
    if (path.empty() || path[0] != '/' || access(path.c_str(), R_OK) != 0) continue;
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* error = dlerror();
      why = error ? error : path + ": cannot be loaded";
      continue;
    }
    if (void* found = dlsym(library, entry)) return found;
    // A library that loads but lacks entry is unloaded before the next path is tried.
    dlclose(library);
    why = path + ": not this program's module";
  }
  return nullptr;
}
