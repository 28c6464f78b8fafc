/* peak_rss COMMAND [ARGUMENT...]: runs the command with its output sent to /dev/null and prints
 * its peak resident set size in kilobytes, as wait4 reports it; exits 1 when it cannot be run
 * or does not end with status 0. The kernel counts the peak of the process a command is
 * forked from as the command's own, so the benchmarks measure through this small process
 * rather than from their own, much larger one. */
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) != child) return 1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  printf("%ld\n", usage.ru_maxrss);
  return 0;
}
