// The sanitizers' defaults for every program of a sanitized build (linked into executables
// only, by the build). LeakSanitizer, stopping the threads at exit, reads the dynamic TLS blocks
// of libraries opened with dlopen (SDL2 and the sound libraries it opens), and with this C
// library its record of them can be garbage, which crashes it; so __tls_get_addr is not
// intercepted. Leak checking itself stays on.
extern "C" const char* __asan_default_options();  // NOLINT: the sanitizer's own name

extern "C" const char* __asan_default_options() {  // NOLINT
  return "intercept_tls_get_addr=0";
}
