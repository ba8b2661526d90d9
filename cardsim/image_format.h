#pragma once
// The card image file: a versioned text format, one record per line, ending in a SHA-256
// checksum line, so that a damaged image is refused instead of misread. See README.md.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "cardsim/card_model.h"

namespace cardsim {

inline constexpr std::string_view kImageMagic = "quillgate-virtual-card";
inline constexpr int kImageVersion = 1;

using WriteTag = std::array<uint8_t, 16>;

// The image text; write_tag is fresh random bytes for every save, so a reader can tell that
// another process replaced the image.
std::string SerializeCard(const Card& card, const WriteTag& write_tag);

struct ParsedImage {
  Card card;
  WriteTag write_tag{};
};

// nullopt with a one-line reason in *error for anything but a complete, intact image.
std::optional<ParsedImage> ParseCardImage(std::string_view text, std::string* error);

// The write tag from the first lines of an image, without reading the rest.
std::optional<WriteTag> PeekWriteTag(std::string_view head);

}  // namespace cardsim
