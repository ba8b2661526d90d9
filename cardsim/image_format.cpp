#include "cardsim/image_format.h"

#include <openssl/evp.h>

#include <charconv>
#include <set>
#include <vector>

namespace cardsim {
namespace {

// Includes the separating space; ParseCardImage also requires the key to start a line, so the same
// letters inside a record do not count.
constexpr std::string_view kChecksumKey = "checksum ";

std::string Sha256Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr) != 1) return {};
  return ToHex(ByteView(digest, len));
}

std::string Hex8(uint8_t v) { return ToHex(ByteView(&v, 1)); }
std::string Hex16(uint16_t v) {
  uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v & 0xFF)};
  return ToHex(ByteView(b, 2));
}

// Splits on single spaces and keeps empty fields: "a  b" gives three fields with an empty middle
// one, and an empty line gives one empty field. When no space is left, space is npos and substr
// clamps the length to the rest of the line.
std::vector<std::string_view> Split(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    std::size_t space = line.find(' ', start);
    out.push_back(line.substr(start, space - start));
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  return out;
}

// Exactly two hex digits, so "4" or "040" is refused before FromHex sees it; this is what makes
// "cos-version 4" fail.
std::optional<uint8_t> ParseByte(std::string_view f) {
  if (f.size() != 2) return std::nullopt;
  auto b = FromHex(f);
  if (!b) return std::nullopt;
  return (*b)[0];
}

std::optional<uint16_t> ParseId(std::string_view f) {
  if (f.size() != 4) return std::nullopt;
  auto b = FromHex(f);
  if (!b) return std::nullopt;
  return LoadBe16(*b, 0);
}

bool ReservedId(uint16_t id) { return id == 0x0000 || id == 0xFFFF || id == kMfId; }

// Fills the ParsedImage one line at a time; each failed check writes its reason through error_ and
// returns false, which ends the parse at that line.
class Parser {
 public:
  explicit Parser(std::string* error) : error_(error) {}

  bool Fail(std::size_t line, const std::string& why) {
    *error_ = "card image line " + std::to_string(line) + ": " + why;
    return false;
  }

  // Line n (1 to 8) must carry the key for that position; expect also demands exactly two fields.
  bool Header(std::size_t n, std::string_view line, ParsedImage& out) {
    auto f = Split(line);
    auto expect = [&](std::string_view key) { return f.size() == 2 && f[0] == key; };
    switch (n) {
      case 1:
        if (f.size() != 2 || f[0] != kImageMagic) return Fail(n, "not a virtual card image");
        if (f[1] != std::to_string(kImageVersion)) return Fail(n, "unsupported image version " + std::string(f[1]));
        return true;
      case 2: {
        auto tag = expect("write-tag") ? FromHex(f[1]) : std::nullopt;
        if (!tag || tag->size() != out.write_tag.size()) return Fail(n, "bad write-tag");
        std::copy(tag->begin(), tag->end(), out.write_tag.begin());
        return true;
      }
      case 3: {
        auto v = expect("cos-version") ? ParseByte(f[1]) : std::nullopt;
        if (!v) return Fail(n, "bad cos-version");
        out.card.cos_version = *v;
        return true;
      }
      case 4: {
        auto s = expect("serial") ? FromHex(f[1]) : std::nullopt;
        if (!s || s->size() != 8) return Fail(n, "bad serial");
        std::copy(s->begin(), s->end(), out.card.serial.begin());
        return true;
      }
      case 5: {
        auto a = expect("atr") ? FromHex(f[1]) : std::nullopt;
        if (!a || a->size() < 2 || a->size() > 33) return Fail(n, "bad atr");
        out.card.atr = *a;
        return true;
      }
      case 6: {
        unsigned kb = 0;
        // from_chars stops at the first non-digit and accepts leading zeros, so the value is
        // printed back and compared: "32x" and "032" both fail because to_string gives "32". The
        // range 1 to 64 also keeps the cast to uint16_t exact.
        bool ok = expect("total-kb") &&
                  std::from_chars(f[1].data(), f[1].data() + f[1].size(), kb).ec == std::errc{} &&
                  std::to_string(kb) == f[1] && kb >= 1 && kb <= 64;
        if (!ok) return Fail(n, "bad total-kb");
        out.card.total_kb = static_cast<uint16_t>(kb);
        return true;
      }
      case 7:
        if (expect("lifecycle") && f[1] == "creation") out.card.lifecycle = Lifecycle::kCreation;
        else if (expect("lifecycle") && f[1] == "operational") out.card.lifecycle = Lifecycle::kOperational;
        else return Fail(n, "bad lifecycle");
        return true;
      case 8:
        if (expect("response-chaining") && (f[1] == "on" || f[1] == "off")) {
          out.card.response_chaining = f[1] == "on";
          return true;
        }
        return Fail(n, "bad response-chaining");
      default:
        return Fail(n, "unexpected header");
    }
  }

  bool Record(std::size_t n, std::string_view line, Card& card) {
    auto f = Split(line);
    if (f[0] == "df") return DfRecord(n, f, card);
    if (f[0] == "ef") return EfRecord(n, f, card);
    if (f[0] == "key") return KeyRecord(n, f, card);
    return Fail(n, "unknown record");
  }

 private:
  Df* OwnerDf(std::string_view field, Card& card) {
    auto id = ParseId(field);
    return id ? card.FindDf(*id) : nullptr;
  }

  // The DF with the MF's id fills card.mf, and only once; any other DF becomes an application,
  // needs the MF first, and must not reuse a reserved id, another application's id or an id of an
  // EF in the MF.
  bool DfRecord(std::size_t n, const std::vector<std::string_view>& f, Card& card) {
    if (f.size() != 5) return Fail(n, "df needs 4 fields");
    auto id = ParseId(f[1]);
    auto a1 = ParseByte(f[2]), a2 = ParseByte(f[3]);
    auto name = FromHex(f[4]);
    if (!id || !a1 || !a2 || !name || name->size() != 16) return Fail(n, "bad df");
    Df df;
    df.id = *id;
    df.access1 = *a1;
    df.access2 = *a2;
    std::copy(name->begin(), name->end(), df.name.begin());
    if (*id == kMfId) {
      if (card.mf) return Fail(n, "second MF");
      card.mf = std::move(df);
      return true;
    }
    if (!card.mf) return Fail(n, "application before the MF");
    if (ReservedId(*id) || card.apps.count(*id) || card.mf->efs.count(*id))
      return Fail(n, "application identifier taken or reserved");
    card.apps.emplace(*id, std::move(df));
    return true;
  }

  // The owner DF must already have been read. The EF id must be new in that DF and, in the MF,
  // must not clash with an application id, mirroring DfRecord.
  bool EfRecord(std::size_t n, const std::vector<std::string_view>& f, Card& card) {
    if (f.size() != 8) return Fail(n, "ef needs 7 fields");
    Df* df = OwnerDf(f[1], card);
    if (df == nullptr) return Fail(n, "ef of an unknown DF");
    auto id = ParseId(f[2]);
    auto type = ParseByte(f[3]), a1 = ParseByte(f[4]), a2 = ParseByte(f[5]);
    auto size = ParseId(f[6]);
    if (!id || !type || !a1 || !a2 || !size || *size == 0 || ReservedId(*id)) return Fail(n, "bad ef");
    if (df->efs.count(*id) || (df->id == kMfId && card.apps.count(*id))) return Fail(n, "ef identifier taken");
    // A DF holds at most one key file, and its content field is the placeholder "-" because its
    // contents are the key records; any other EF must carry exactly size bytes of hex, e.g. size
    // 0004 with CAFEF00D.
    bool key_file = *type == file_type::kKeyFile;
    if (!key_file && *type != file_type::kData && *type != file_type::kRsaPublic &&
        *type != file_type::kRsaPrivate)
      return Fail(n, "unknown ef type");
    if (key_file && df->KeyFile() != nullptr) return Fail(n, "second key file");
    Ef ef{*id, *type, *a1, *a2, *size, {}};
    if (key_file) {
      if (f[7] != "-") return Fail(n, "key file with content");
    } else {
      auto content = FromHex(f[7]);
      if (!content || content->size() != *size) return Fail(n, "ef content does not match its size");
      ef.content = std::move(*content);
    }
    df->efs.emplace(*id, std::move(ef));
    return true;
  }

  // The six bytes after the DF id are key id, type, param1, param2, access1 and access2, as
  // SerializeCard writes them. The DF must already have its key file, so keys come after the EFs;
  // the (id, type) pair must be new in the DF and the value 1 to 16 bytes.
  bool KeyRecord(std::size_t n, const std::vector<std::string_view>& f, Card& card) {
    if (f.size() != 9) return Fail(n, "key needs 8 fields");
    Df* df = OwnerDf(f[1], card);
    if (df == nullptr || df->KeyFile() == nullptr) return Fail(n, "key without a key file");
    std::array<std::optional<uint8_t>, 6> b;
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = ParseByte(f[2 + i]);
    auto value = FromHex(f[8]);
    for (const auto& v : b)
      if (!v) return Fail(n, "bad key");
    if (!value || value->empty() || value->size() > 16) return Fail(n, "bad key value");
    if (df->FindKey(*b[0], *b[1]) != nullptr) return Fail(n, "duplicate key");
    df->keys.push_back(Key{*b[0], *b[1], *b[2], *b[3], *b[4], *b[5], std::move(*value)});
    return true;
  }

  std::string* error_;
};

constexpr std::size_t kHeaderLines = 8;

}  // namespace

std::string SerializeCard(const Card& card, const WriteTag& write_tag) {
  std::string out;
  auto line = [&out](const std::string& s) { out += s + "\n"; };
  line(std::string(kImageMagic) + " " + std::to_string(kImageVersion));
  line("write-tag " + ToHex(write_tag));
  line("cos-version " + Hex8(card.cos_version));
  line("serial " + ToHex(card.serial));
  line("atr " + ToHex(card.atr));
  line("total-kb " + std::to_string(card.total_kb));
  line(std::string("lifecycle ") + (card.lifecycle == Lifecycle::kOperational ? "operational" : "creation"));
  line(std::string("response-chaining ") + (card.response_chaining ? "on" : "off"));
  auto write_df = [&](const Df& df) {
    line("df " + Hex16(df.id) + " " + Hex8(df.access1) + " " + Hex8(df.access2) + " " + ToHex(df.name));
  };
  auto write_content = [&](const Df& df) {
    for (const auto& [id, ef] : df.efs)
      line("ef " + Hex16(df.id) + " " + Hex16(id) + " " + Hex8(ef.type) + " " + Hex8(ef.access1) + " " +
           Hex8(ef.access2) + " " + Hex16(ef.size) + " " +
           (ef.type == file_type::kKeyFile ? std::string("-") : ToHex(ef.content)));
    for (const Key& k : df.keys)
      line("key " + Hex16(df.id) + " " + Hex8(k.id) + " " + Hex8(k.type) + " " + Hex8(k.param1) + " " +
           Hex8(k.param2) + " " + Hex8(k.access1) + " " + Hex8(k.access2) + " " + ToHex(k.value));
  };
  // All DF records come first so every ef and key line finds its owner when read back; without an
  // MF only the header is written.
  if (card.mf) {
    write_df(*card.mf);
    for (const auto& [id, df] : card.apps) write_df(df);
    write_content(*card.mf);
    for (const auto& [id, df] : card.apps) write_content(df);
  }
  // Hashes everything so far, including the newline ending the last record, which is exactly the
  // body ParseCardImage recomputes.
  out += std::string(kChecksumKey) + Sha256Hex(out) + "\n";
  return out;
}

// Checks the trailer before anything else: the last "checksum " must start a line and the text
// must end in a newline, so a file cut short anywhere, even inside the digest, is reported as
// incomplete rather than damaged.
std::optional<ParsedImage> ParseCardImage(std::string_view text, std::string* error) {
  std::size_t at = text.rfind(kChecksumKey);
  if (at == std::string_view::npos || (at != 0 && text[at - 1] != '\n') || text.empty() ||
      text.back() != '\n') {
    *error = "card image incomplete: no checksum line";
    return std::nullopt;
  }
  std::string_view body = text.substr(0, at);
  std::string_view sum = text.substr(at + kChecksumKey.size());
  sum.remove_suffix(1);
  if (sum != Sha256Hex(body)) {
    *error = "card image damaged: checksum mismatch";
    return std::nullopt;
  }
  ParsedImage out;
  Parser parser(error);
  std::size_t n = 0;
  while (!body.empty()) {
    // A non-empty body always ends in a newline, since the checksum line starts right after one,
    // so find never returns npos here.
    std::size_t end = body.find('\n');
    std::string_view line = body.substr(0, end);
    body.remove_prefix(end + 1);
    ++n;
    bool ok = n <= kHeaderLines ? parser.Header(n, line, out) : parser.Record(n, line, out.card);
    if (!ok) return std::nullopt;
  }
  if (n < kHeaderLines) {
    *error = "card image incomplete: header cut short";
    return std::nullopt;
  }
  return out;
}

// Only the second line is read, so head need only reach its newline; no checksum is verified. The
// 16 matches the WriteTag length.
std::optional<WriteTag> PeekWriteTag(std::string_view head) {
  std::size_t first = head.find('\n');
  if (first == std::string_view::npos) return std::nullopt;
  std::string_view rest = head.substr(first + 1);
  std::size_t second = rest.find('\n');
  if (second == std::string_view::npos) return std::nullopt;
  auto f = Split(rest.substr(0, second));
  if (f.size() != 2 || f[0] != "write-tag") return std::nullopt;
  auto tag = FromHex(f[1]);
  if (!tag || tag->size() != 16) return std::nullopt;
  WriteTag out;
  std::copy(tag->begin(), tag->end(), out.begin());
  return out;
}

}  // namespace cardsim
