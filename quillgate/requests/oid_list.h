#pragma once
// The OID list of BLicReadInfoByOID's list form: identifiers each followed by "|".
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t kMaxOidListLength = 1023;
inline constexpr size_t kMaxOidListItems = 100;
inline constexpr size_t kMaxOidListItem = 31;

// The items up to the first empty one or the last "|" (text after it is no item); none when
// the list or one of its items exceeds what the service holds.
std::optional<std::vector<std::string>> SplitOidList(std::string_view list);
