// The transcript: one event a line, to a file or standard output, flushed at
// once so a crash keeps every line written before it.
#include "platform/script/transcript.h"

#include <cstdio>

namespace {

FILE* transcriptFile = nullptr;
bool transcriptOwned = false;

}  // namespace

bool transcriptOpen(const std::string& path, std::string& error) {
  transcriptClose();
  if (path.empty()) {
    transcriptFile = stdout;
    transcriptOwned = false;
    return true;
  }
  transcriptFile = std::fopen(path.c_str(), "w");
  if (!transcriptFile) {
    error = "cannot write the transcript " + path;
    return false;
  }
  transcriptOwned = true;
  return true;
}

void transcriptClose() {
  if (transcriptFile && transcriptOwned)
    std::fclose(transcriptFile);
  else if (transcriptFile)
    std::fflush(transcriptFile);
  transcriptFile = nullptr;
  transcriptOwned = false;
}

bool transcriptActive() { return transcriptFile != nullptr; }

void transcriptWrite(const std::string& line) {
  if (!transcriptFile) return;
  std::fwrite(line.data(), 1, line.size(), transcriptFile);
  std::fputc('\n', transcriptFile);
  std::fflush(transcriptFile);
}

// Bytes that are not well-formed UTF-8 are written as \xHH too, so the
// transcript stays valid UTF-8 whatever a port sends.
std::string transcriptQuote(std::string_view utf8) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (size_t i = 0; i < utf8.size();) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    size_t n = utf8SequenceLength(utf8, i);
    if (b == '"') {
      out += "\\\"";
    } else if (b == '\\') {
      out += "\\\\";
    } else if (b == '\r') {
      out += "\\r";
    } else if (b == '\n') {
      out += "\\n";
    } else if (b < 0x20 || b == 0x7F || n == 0) {
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 15];
      n = 1;
    } else {
      out.append(utf8.substr(i, n));
    }
    i += n == 0 ? 1 : n;
  }
  out += '"';
  return out;
}
