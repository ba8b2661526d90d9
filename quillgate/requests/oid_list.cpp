/*
 * The loop stops at an empty item (bar == from) or when no bar is left, dropping unterminated
 * trailing text; any breached bound refuses the whole list.
 */
#include "quillgate/requests/oid_list.h"

std::optional<std::vector<std::string>> SplitOidList(std::string_view list) {
  if (list.size() > kMaxOidListLength) return std::nullopt;
  std::vector<std::string> items;
  size_t from = 0;
  for (size_t bar = list.find('|'); bar != std::string_view::npos && bar > from; bar = list.find('|', from)) {
    if (bar - from > kMaxOidListItem || items.size() == kMaxOidListItems) return std::nullopt;
    items.emplace_back(list.substr(from, bar - from));
    from = bar + 1;
  }
  return items;
}
