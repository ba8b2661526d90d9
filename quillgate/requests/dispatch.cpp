/*
 * Routes a parsed request to its method handler by exact match on both method name and paraNum,
 * searching a fixed table in order. A request that matches no row gets the wrong-parameter answer
 * without any PKI call.
 */
#include "quillgate/requests/dispatch.h"

#include <array>

#include "quillgate/requests/local_text.h"
#include "quillgate/requests/methods.h"

namespace {

// Compared in this order.
constexpr std::array<DispatchRow, 11> kDispatchTable{{
    {"BLicInit", "0", BLicInit},
    {"BLicSoftInit", "1", BLicSoftInit},
    {"BLicEnd", "0", BLicEnd},
    {"BLicLogin", "2", BLicLogin},
    {"BLicLogout", "0", BLicLogout},
    {"BLicRead", "1", BLicRead},
    {"BLicGetDevSerialNum", "0", BLicGetDevSerialNum},
    {"BLicReadInfoByOID", "2", BLicReadInfoByOID},  // list form
    {"BLicReadInfoByOID", "3", BLicReadInfoByOID},  // single form
    {"BLicSign", "4", BLicSign},
    {"BLicVerifySign", "6", BLicVerifySign},
}};

}  // namespace

// The comparison is exact and case-sensitive, so "blicinit" or a paraNum of " 1" finds no row.
// BLicReadInfoByOID has two rows that send paraNum 2 and 3 to the same handler.
MethodHandler FindHandler(const RequestMessage& request) {
  for (const DispatchRow& row : kDispatchTable)
    if (request.method == row.method && request.paraNum == row.paraNum) return row.handler;
  return nullptr;
}

Answer Dispatch(const RequestMessage& request) {
  if (MethodHandler handler = FindHandler(request)) return handler(request);
  // Converted to the local code page once, on first use, and shared by every later call.
  static const std::string kMessage = LocalText("输入的参数错误");
  // dispatch_test expects the code here to appear in the answer as -140124, with the plain failure
  // text.
  return TailAnswer("<ocxMethod></ocxMethod><retData></retData>", ERR_PARAM_WRONG, kMessage,
                    PlainSendFailureText());
}
