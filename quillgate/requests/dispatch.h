#pragma once
#include <string_view>

#include "quillgate/requests/answer.h"
#include "quillgate/requests/request_message.h"

using MethodHandler = Answer (*)(const RequestMessage& request);

struct DispatchRow {
  std::string_view method;
  std::string_view paraNum;
  MethodHandler handler;
};

// The handler of the first row whose method name and paraNum both equal the request's;
// null when none does.
MethodHandler FindHandler(const RequestMessage& request);

// The answer of the matching handler, or the answer to a request that matches no method.
Answer Dispatch(const RequestMessage& request);
