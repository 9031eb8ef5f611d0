// A library planted where no window module may be looked for: loading it
// runs its constructor, which leaves a mark in the file PLANTED_MARK names.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

__attribute__((constructor)) static void LeaveAMark() {
  const char* mark = std::getenv("PLANTED_MARK");
  if (mark == nullptr) return;
  const int fd = open(mark, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  (void)!write(fd, "loaded\n", 7);
  close(fd);
}
