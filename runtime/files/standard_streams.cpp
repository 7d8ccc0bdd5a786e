#include "runtime/files/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

bool cyc_open_standard_streams() {
  bool ok = true;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number: this one, since the ones below it are open.
    const int opened = open("/dev/null", (fd == 0 ? O_RDONLY : O_WRONLY) | O_NOCTTY);
    if (opened < 0) {
      ok = false;
    } else if (opened != fd) {
      ok = dup2(opened, fd) == fd && ok;
      close(opened);
    }
  }
  return ok;
}
