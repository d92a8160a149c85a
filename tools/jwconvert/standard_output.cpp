#include "tools/jwconvert/standard_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "tools/jwconvert/interrupt.h"

namespace jw::jwconvert {
namespace {

// Of this process, as standard output is: written by the parent alone.
int firstError = 0;

void Failed(int err) {
  if (firstError == 0) firstError = err != 0 ? err : EIO;
  if (err == EPIPE) StopForClosedPipe();
}

}  // namespace

void OccupyClosedStandardStreams() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is `fd` itself: the ones below it are open by now.
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

bool NamesStandardOutput(const std::filesystem::path& path) { return path == "-"; }

void PrintToStandardOutput(std::string_view text) {
  if (firstError != 0) return;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) Failed(errno);
}

int FlushStandardOutput() {
  if (firstError == 0 && std::fflush(stdout) != 0) Failed(errno);
  return firstError;
}

}  // namespace jw::jwconvert
