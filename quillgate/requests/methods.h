#pragma once
// The methods a page can call; each turns one request into its one answer.
#include "quillgate/requests/answer.h"
#include "quillgate/requests/request_message.h"

Answer BLicInit(const RequestMessage& request);
Answer BLicSoftInit(const RequestMessage& request);
Answer BLicEnd(const RequestMessage& request);
Answer BLicLogin(const RequestMessage& request);
Answer BLicLogout(const RequestMessage& request);
Answer BLicRead(const RequestMessage& request);
Answer BLicGetDevSerialNum(const RequestMessage& request);
// Both forms: the list form for paraNum "2", the single form otherwise ("3").
Answer BLicReadInfoByOID(const RequestMessage& request);
Answer BLicSign(const RequestMessage& request);
Answer BLicVerifySign(const RequestMessage& request);
