// Prints the filled bridge script of this build, byte for byte, so that browser tests run the
// very text the application injects.
#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "config/identity.hpp"
#include "window/bridge_script.hpp"

int main() {
#if defined(_WIN32)
  // Text mode would turn every LF into CR LF and break the byte-exact output.
  if (_setmode(_fileno(stdout), _O_BINARY) == -1) {
    return 1;
  }
#endif
  const std::string script = veskaro::build_bridge_script(veskaro::APP_VERSION);
  if (std::fwrite(script.data(), 1, script.size(), stdout) != script.size()) {
    return 1;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
