/*
 * Builds the Answer values of the request methods: a prefix followed by the tail BuildErrorTail
 * appends for a code and message, paired with the text shown if sending fails. Fixed texts are
 * converted to the local code page once, on first use, through function-local statics.
 */
#include "quillgate/requests/answer.h"

#include "quillgate/requests/error_messages.h"
#include "quillgate/requests/local_text.h"
#include "quillgate/requests/request_message.h"

Answer TailAnswer(std::string_view prefix, std::int32_t code, std::string_view message,
                  std::string failureText) {
  Answer answer{std::string(prefix), std::move(failureText)};
  BuildErrorTail(answer.text, code, message);
  return answer;
}

Answer PkiAnswer(std::string_view prefix, std::int32_t code, std::string failureText) {
  return TailAnswer(prefix, code, GetErrorMessage(code), std::move(failureText));
}

std::string SendFailureText(std::string_view step) {
  static const std::string kBefore = LocalText("调用");
  static const std::string kAfter = LocalText("之后数据发送失败");
  // Each call still builds a new string around the step; only the two fixed halves are cached.
  return kBefore + std::string(step) + kAfter;
}

const std::string& PlainSendFailureText() {
  static const std::string kText = LocalText("数据发送失败");
  return kText;
}

const std::string& SuccessMessage() {
  static const std::string kText = LocalText("成功");
  return kText;
}
