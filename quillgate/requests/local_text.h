#pragma once
#include <string>
#include <string_view>

// A fixed text of the service, written in UTF-8 in the source, in the local code page (GBK)
// in which the service holds every text.
std::string LocalText(std::string_view utf8);
