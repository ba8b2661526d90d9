#pragma once
// Programs the benchmarks start: the service on a free port, and the card tools.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// A loopback port nobody listens on at the moment.
std::uint16_t FreePort();

// User and system CPU time a process has used so far (all its threads), in seconds.
double ProcessCpuSeconds(pid_t pid);

// Runs argv with this process's environment; stdin gets input, stdout is discarded. The exit
// code, or -1 when it could not run.
int RunProgram(const std::vector<std::string>& argv, const std::string& input = "");

class ServiceProcess {
 public:
  // Starts the service binary on a free port with this process's environment, and waits
  // until it accepts connections. Ends the program with a message when it does not start.
  explicit ServiceProcess(const std::string& binary);
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  std::uint16_t port() const { return port_; }
  pid_t pid() const { return pid_; }
  // SIGTERM and the exit code (the service exits 0).
  int Stop();

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace bench
