#pragma once
// The steps with which the reading and signing methods begin: initialise the library and
// test its handles, then log in with the request's PIN. Callers hold g_lockPki.
#include <optional>
#include <string>
#include <string_view>

#include "quillgate/requests/answer.h"
#include "quillgate/requests/pin_buffer.h"

// A method's answers for failures of those steps.
struct DeviceSteps {
  std::string initPrefix;
  std::string initFailureText;    // after a failed init call
  std::string handleFailureText;  // after a failed handle test
  std::string loginPrefix;        // empty for a method that does not log in
  std::string loginFailureText;
};

// The steps of a method whose answers carry extraElements after "<retData></retData>".
DeviceSteps MakeDeviceSteps(std::string_view method, std::string_view extraElements = {});

// Initialises the library into the PKI state and tests the handles: the device handle, then,
// with the application test, the application handle. An answer when the method stops here.
std::optional<Answer> PrepareDevice(const DeviceSteps& steps, bool applicationTest);
std::optional<Answer> LoginWithPin(const DeviceSteps& steps, const PinBuffer& pin);

// The answer to a PIN that does not fit the PIN buffer, given before any PKI call.
Answer PinTooLongAnswer(std::string_view prefix, std::string failureText);
