/*
 * Starts and watches child processes for the benchmarks. Spawn launches a program by its path with
 * this process's environment and sends its stdout to /dev/null. RunProgram feeds it stdin through
 * a pipe and waits for it, while ServiceProcess publishes a free port in QUILLGATE_PORT before
 * spawning and polls until that port accepts connections. ExitCode turns each wait status into one
 * number, used by both RunProgram and Stop.
 */
#include "bench/child_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace bench {
namespace {

pid_t Spawn(const std::vector<std::string>& argv, int stdinFd) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The pipe is opened with O_CLOEXEC, but dup2 onto descriptor 0 clears that flag, so the child
  // keeps only its stdin copy.
  if (stdinFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// A death by signal is reported as 128 plus the signal, the way shells report it, so SIGTERM gives
// 143 and SIGKILL 137.
int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

bool Accepts(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

}  // namespace

std::uint16_t FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

double ProcessCpuSeconds(pid_t pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (f == nullptr) return 0;
  char text[1024] = {};
  const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  // Fields 14 and 15 (utime, stime) follow the command name, which ends at the last ')'.
  const char* at = std::strrchr(text, ')');
  if (n == 0 || at == nullptr) return 0;
  unsigned long long user = 0, system = 0;
  // After the ") " the fields skipped are the state character and fields 4 to 13, leaving utime
  // and stime. Both are in clock ticks: 250 ticks at 100 per second give 2.5 seconds.
  if (std::sscanf(at + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2) return 0;
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int RunProgram(const std::vector<std::string>& argv, const std::string& input) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = Spawn(argv, pipeFds[0]);
  close(pipeFds[0]);
  // The whole input goes in one write; closing the write end afterwards gives the child end of
  // file.
  if (pid > 0 && !input.empty()) {
    [[maybe_unused]] const ssize_t n = write(pipeFds[1], input.data(), input.size());
  }
  close(pipeFds[1]);
  if (pid <= 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return ExitCode(status);
}

ServiceProcess::ServiceProcess(const std::string& binary) {
  port_ = FreePort();
  // The service learns its port from the environment it inherits through environ in Spawn.
  setenv("QUILLGATE_PORT", std::to_string(port_).c_str(), 1);
  pid_ = Spawn({binary}, -1);
  if (pid_ <= 0) {
    std::fprintf(stderr, "bench: cannot start %s\n", binary.c_str());
    std::exit(1);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!Accepts(port_)) {
    int status = 0;
    // waitpid reaps a child that has already exited, so a service that dies during startup ends
    // the program at once instead of after the 20 seconds.
    if (waitpid(pid_, &status, WNOHANG) == pid_ || std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "bench: the service did not start listening on port %u\n", port_);
      std::exit(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

ServiceProcess::~ServiceProcess() { Stop(); }

int ServiceProcess::Stop() {
  if (pid_ <= 0) return 0;
  kill(pid_, SIGTERM);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Waits for SIGTERM to take effect for up to 20 seconds in 10 ms steps, then falls back to
  // SIGKILL.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Clearing the pid makes the destructor's later call return 0 without signalling anything.
  pid_ = -1;
  return ExitCode(status);
}

}  // namespace bench
