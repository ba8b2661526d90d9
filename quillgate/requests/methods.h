#pragma once
// The methods a page can call; each turns one request into its one answer.
#include "quillgate/requests/answer.h"
#include "quillgate/requests/request_message.h"

Answer BLicInit(const RequestMessage& request);
Answer BLicSoftInit(const RequestMessage& request);
Answer BLicEnd(const RequestMessage& request);
Answer BLicLogin(const RequestMessage& request);
Answer BLicLogout(const RequestMessage& request);
