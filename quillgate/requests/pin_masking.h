#pragma once
#include <string>

#include "quillgate/requests/request_message.h"

inline constexpr char kMaskedPin[] = "******";

// The request as the receive area shows it: the PIN parameter of the methods that take one
// (BLicLogin para2; BLicRead, BLicSign, BLicVerifySign para1) replaced by "******".
std::string MaskPins(const RequestMessage& request);
