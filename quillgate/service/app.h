#pragma once
#include <string>

#include "quillgate/service/settings.h"

class CQuillgateApp {
 public:
  explicit CQuillgateApp(const ListenSettings& settings) : settings_(settings) {}
  // Start-up: runs the main dialog until it closes, then returns false so the program exits.
  bool InitInstance();

 private:
  ListenSettings settings_;
  std::string registryKey_;
};
