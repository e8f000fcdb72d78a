// Under LeakSanitizer: Qt's fonts come through fontconfig, which keeps its
// parsed configuration for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
