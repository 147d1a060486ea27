#pragma once
// A full disk without filling one: runs a command in a child process whose
// files may grow to at most a given size, and hands back its exit code and
// what it wrote to standard error.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace veltrix::testing {

struct LimitedRun {
  int code = -1;  // the child's exit status; -1 when it did not exit normally
  std::string err;
};

// `run` returns a result with `code` and `err` (the tools' test results do);
// it runs in the child, which ignores SIGXFSZ so that a write past the limit
// fails as a short write, the way a full disk makes it fail.
template <typename Run>
LimitedRun RunWithFileSizeLimit(rlim_t bytes, Run run) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  const pid_t child = fork();
  if (child < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return {};
  }
  if (child == 0) {
    close(pipeFds[0]);
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    const auto result = run();
    const ssize_t written = write(pipeFds[1], result.err.data(), result.err.size());
    _exit(written < 0 ? 127 : result.code);
  }
  close(pipeFds[1]);
  LimitedRun out;
  char buffer[512];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    out.err.append(buffer, static_cast<std::size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  if (waitpid(child, &status, 0) == child && WIFEXITED(status)) out.code = WEXITSTATUS(status);
  return out;
}

}  // namespace veltrix::testing
