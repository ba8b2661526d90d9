#pragma once
// What a method hands back: the answer text and the text shown if sending it fails.
#include <cstdint>
#include <string>
#include <string_view>

struct Answer {
  std::string text;
  std::string failureText;
};

// A fixed prefix followed by the error tail.
Answer TailAnswer(std::string_view prefix, std::int32_t code, std::string_view message,
                  std::string failureText);
// The same with the PKI library's message of the code.
Answer PkiAnswer(std::string_view prefix, std::int32_t code, std::string failureText);

// "调用" step "之后数据发送失败": the usual failure text of a step or method.
std::string SendFailureText(std::string_view step);
// "数据发送失败": the failure text of the answers to empty parameters and unknown methods.
const std::string& PlainSendFailureText();
// "成功".
const std::string& SuccessMessage();
