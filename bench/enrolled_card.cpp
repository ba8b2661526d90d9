/*
 * Builds a throwaway enrolled virtual card. The constructor makes a temporary folder and points
 * the virtual reader backend at it through environment variables. It then runs the card-making
 * tool and two ostrelcard steps, in that order. The destructor removes the folder and the reader's
 * device-lock shared-memory object. Run is the only failure path: any tool that exits non-zero
 * ends the whole program.
 */
#include "bench/enrolled_card.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench/child_process.h"
#include "ostrelic/access/device_lock.h"
#include "platform/named_mutex.h"

namespace bench {
namespace {

void Run(const std::vector<std::string>& argv, const std::string& input = "") {
  const int code = RunProgram(argv, input);
  if (code != 0) {
    // argv[1] is printed only when it exists, so a one-element command line is not read past its
    // end.
    std::fprintf(stderr, "bench: %s %s failed (%d)\n", argv[0].c_str(), argv.size() > 1 ? argv[1].c_str() : "",
                 code);
    std::exit(1);
  }
}

}  // namespace

EnrolledCard::EnrolledCard() {
  char pattern[] = "/tmp/qg_bench_XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("bench: temporary folder");
    std::exit(1);
  }
  dir_ = pattern;
  // No spaces: the driver's device lock is named after the reader as it is.
  reader_ = "Bench_Reader_" + std::to_string(getpid());
  const std::string cards = dir_ + "/cards";
  std::filesystem::create_directory(cards);
  // Set with overwrite before any tool runs, because every child started later inherits this
  // environment.
  setenv("QXCOMMAND_BACKEND", "virtual", 1);
  setenv("QXCOMMAND_VIRTUAL_DIR", cards.c_str(), 1);
  setenv("QXCOMMAND_VIRTUAL_READERS", reader_.c_str(), 1);
  setenv("XDG_DATA_HOME", dir_.c_str(), 1);

  // The card file must exist before personalise runs, and enrol is given the same user PIN that
  // personalise set.
  Run({QG_NEW_CARD_PROGRAM, "--serial", kSerial, cards + "/" + reader_ + ".card"});
  Run({QG_OSTRELCARD_PROGRAM, "personalise", "--reader", reader_, "--pin-file", "-"},
      std::string(kUserPin) + "\n" + kUnblockPin + "\n");
  Run({QG_OSTRELCARD_PROGRAM, "enrol", "--reader", reader_, "--pin-file", "-", "--company", "示例科技有限公司",
       "--registration", "91110000MA01ABCD2X"},
      std::string(kUserPin) + "\n");
}

EnrolledCard::~EnrolledCard() {
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
  // The device lock lives in a named shared-memory object that outlives the process, so it is
  // unlinked here under the name built from the lock prefix and the reader.
  shm_unlink(platform::NamedMutex::ObjectName(std::string(ostrelic::kDeviceLockPrefix) + reader_).c_str());
}

}  // namespace bench
