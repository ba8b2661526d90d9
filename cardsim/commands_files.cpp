// SELECT, CREATE FILE, DELETE FILE, READ BINARY, UPDATE BINARY and the activation of the MF.
#include <algorithm>

#include "cardsim/commands.h"

namespace cardsim {
namespace {

// The kind byte for EFs in the control information; DFs put file_type::kDf there instead.
constexpr uint8_t kEfKind = 0x01;

// Gives 0 when usage reaches or passes the total, so the unsigned subtraction cannot wrap.
std::size_t FreeBytes(const Card& card) {
  std::size_t used = card.BytesUsed(), total = card.BytesTotal();
  return used >= total ? 0 : total - used;
}

// The size field of the control information has 16 bits, so larger free space is reported as
// 0xFFFF.
uint16_t Clamp16(std::size_t v) { return static_cast<uint16_t>(std::min<std::size_t>(v, 0xFFFF)); }

// File control information: 62 L, 83 02 identifier, 85 06 kind type size(2) access(2), and for
// a DF 84 10 with its name. The file type sits at byte 9 and the size at bytes 10 and 11.
Bytes ControlInfo(uint16_t id, uint8_t kind, uint8_t type, uint16_t size, uint8_t a1, uint8_t a2,
                  const std::array<uint8_t, 16>* name) {
  // The length byte is a placeholder that is filled in at the end.
  Bytes out = {0x62, 0x00, 0x83, 0x02};
  AppendBe16(out, id);
  out.insert(out.end(), {0x85, 0x06, kind, type});
  AppendBe16(out, size);
  out.insert(out.end(), {a1, a2});
  if (name != nullptr) {
    out.insert(out.end(), {0x84, 0x10});
    out.insert(out.end(), name->begin(), name->end());
  }
  // An EF's information is 14 bytes, giving L=0x0C; a DF adds 18 bytes of name, giving 32 bytes
  // and L=0x1E.
  out[1] = static_cast<uint8_t>(out.size() - 2);
  return out;
}

// The size reported for a DF is the free memory of the whole card, not a size of the DF.
Reply SelectDf(CardContext& ctx, const Df& df) {
  ctx.session.EnterDf(df.id);
  return Data(ControlInfo(df.id, file_type::kDf, file_type::kDf, Clamp16(FreeBytes(ctx.card)),
                          df.access1, df.access2, &df.name));
}

// None of these can name a new EF or DF.
bool IsReservedId(uint16_t id) { return id == 0x0000 || id == 0xFFFF || id == kMfId; }

// An identifier already taken in the current DF (EFs, and in the MF also the applications).
bool IdTaken(const CardContext& ctx, const Df& df, uint16_t id) {
  return df.efs.count(id) != 0 || (df.id == kMfId && ctx.card.apps.count(id) != 0);
}

// The data are 26 bytes: identifier and type, access rights at 4 and 5, and the name at 6 to 21.
// There is no access check because no MF exists yet to hold rights. The session is powered on
// again so that later commands run on the new MF.
Reply CreateMf(CardContext& ctx, ByteView data) {
  if (data.size() != 0x1A) return Status(sw::kWrongLength);
  if (ctx.card.mf) return Status(sw::kFileExists);
  if (ctx.card.BytesTotal() < kDfOverhead) return Status(sw::kNotEnoughMemory);
  // Bytes 22 to 25 are card parameters that the virtual card takes as given.
  Df mf;
  mf.id = kMfId;
  mf.access1 = data[4];
  mf.access2 = data[5];
  std::copy(data.begin() + 6, data.begin() + 22, mf.name.begin());
  ctx.card.mf = std::move(mf);
  ctx.session.PowerOn(ctx.card);
  ctx.changed = true;
  return Status(sw::kOk);
}

// The data are 22 bytes with the same layout as the MF's. The MF's first access right governs
// creation, and the new DF becomes current.
Reply CreateDf(CardContext& ctx, ByteView data, uint16_t id) {
  if (data.size() != 0x16) return Status(sw::kWrongLength);
  Df* parent = ctx.CurrentDf();
  if (parent == nullptr) return Status(sw::kFileNotFound);
  // Applications live in the MF; the card nests no deeper.
  if (parent->id != kMfId) return Status(sw::kConditionsNotSatisfied);
  if (!ctx.Allows(parent->access1)) return Status(sw::kSecurityNotSatisfied);
  if (IsReservedId(id)) return Status(sw::kWrongData);
  if (IdTaken(ctx, *parent, id)) return Status(sw::kFileExists);
  if (FreeBytes(ctx.card) < kDfOverhead) return Status(sw::kNotEnoughMemory);
  Df df;
  df.id = id;
  df.access1 = data[4];
  df.access2 = data[5];
  std::copy(data.begin() + 6, data.begin() + 22, df.name.begin());
  ctx.card.apps.emplace(id, std::move(df));
  ctx.session.EnterDf(id);
  ctx.changed = true;
  return Status(sw::kOk);
}

// The data are 8 bytes: identifier, type at 2, access rights at 4 and 5, and size at 6 and 7.
// Malformed data are reported before the access check. A DF holds at most one key file.
Reply CreateEf(CardContext& ctx, ByteView data, uint16_t id) {
  if (data.size() != 8) return Status(sw::kWrongLength);
  Df* df = ctx.CurrentDf();
  if (df == nullptr) return Status(sw::kFileNotFound);
  uint8_t type = data[2];
  uint16_t size = LoadBe16(data, 6);
  bool known_type = type == file_type::kData || type == file_type::kKeyFile ||
                    type == file_type::kRsaPublic || type == file_type::kRsaPrivate;
  if (!known_type || IsReservedId(id) || size == 0) return Status(sw::kWrongData);
  if (!ctx.Allows(df->access1)) return Status(sw::kSecurityNotSatisfied);
  if (IdTaken(ctx, *df, id)) return Status(sw::kFileExists);
  if (type == file_type::kKeyFile && df->KeyFile() != nullptr) return Status(sw::kFileExists);
  if (FreeBytes(ctx.card) < size) return Status(sw::kNotEnoughMemory);
  Ef ef;
  ef.id = id;
  ef.type = type;
  ef.access1 = data[4];
  ef.access2 = data[5];
  ef.size = size;
  // A key file gets no content; its size only bounds the keys that PutKey stores.
  if (type != file_type::kKeyFile) ef.content.assign(size, 0);
  df->efs.emplace(id, std::move(ef));
  ctx.session.current_ef = id;
  ctx.changed = true;
  return Status(sw::kOk);
}

}  // namespace

// Returns nullptr when no DF is current, no EF is selected, or the selected EF has since gone.
Ef* CardContext::CurrentEf() {
  Df* df = CurrentDf();
  if (df == nullptr || !session.current_ef) return nullptr;
  auto it = df->efs.find(*session.current_ef);
  return it == df->efs.end() ? nullptr : &it->second;
}

// The search order is the MF, then EFs of the current DF, then the current DF itself, then the
// applications. Selecting an EF leaves the current DF unchanged.
Reply SelectFile(CardContext& ctx, const Command& cmd) {
  if (cmd.p1p2() != 0) return Status(sw::kWrongP1P2);
  if (cmd.data.size() != 2) return Status(sw::kWrongLength);
  uint16_t id = LoadBe16(cmd.data, 0);
  Card& card = ctx.card;
  Df* current = ctx.CurrentDf();
  if (current == nullptr) return Status(sw::kFileNotFound);
  if (id == kMfId) return SelectDf(ctx, *card.mf);
  if (auto it = current->efs.find(id); it != current->efs.end()) {
    const Ef& ef = it->second;
    ctx.session.current_ef = id;
    return Data(ControlInfo(id, kEfKind, ef.type, ef.size, ef.access1, ef.access2, nullptr));
  }
  // The current DF itself, a child of the MF, or a sibling of the current application.
  if (id == current->id) return SelectDf(ctx, *current);
  if (auto it = card.apps.find(id); it != card.apps.end()) return SelectDf(ctx, it->second);
  return Status(sw::kFileNotFound);
}

Reply CreateFile(CardContext& ctx, const Command& cmd) {
  if (cmd.p1p2() != 0) return Status(sw::kWrongP1P2);
  if (cmd.data.size() < 8) return Status(sw::kWrongLength);
  uint16_t id = LoadBe16(cmd.data, 0);
  // The type byte decides the kind of file; each creator checks its own exact data length, and the
  // size check above only makes data[2] readable.
  if (cmd.data[2] != file_type::kDf) return CreateEf(ctx, cmd.data, id);
  if (id == kMfId) return CreateMf(ctx, cmd.data);
  return CreateDf(ctx, cmd.data, id);
}

// Deleting an EF needs that EF's second access right. Deleting an application is possible only
// from the MF and needs the MF's second right.
Reply DeleteFile(CardContext& ctx, const Command& cmd) {
  if (cmd.p1p2() != 0) return Status(sw::kWrongP1P2);
  if (cmd.data.size() != 2) return Status(sw::kWrongLength);
  uint16_t id = LoadBe16(cmd.data, 0);
  Df* df = ctx.CurrentDf();
  if (df == nullptr) return Status(sw::kFileNotFound);
  if (id == kMfId) return Status(sw::kNotAllowed);
  if (auto it = df->efs.find(id); it != df->efs.end()) {
    // The key file goes only with its DF: deleting it alone would let anyone install new PINs.
    if (it->second.type == file_type::kKeyFile) return Status(sw::kNotAllowed);
    if (!ctx.Allows(it->second.access2)) return Status(sw::kSecurityNotSatisfied);
    df->efs.erase(it);
    // This stops CurrentEf from pointing at a deleted file.
    if (ctx.session.current_ef == id) ctx.session.current_ef.reset();
    ctx.changed = true;
    return Status(sw::kOk);
  }
  if (df->id == kMfId) {
    if (auto it = ctx.card.apps.find(id); it != ctx.card.apps.end()) {
      if (!ctx.Allows(df->access2)) return Status(sw::kSecurityNotSatisfied);
      ctx.card.apps.erase(it);
      ctx.changed = true;
      return Status(sw::kOk);
    }
  }
  return Status(sw::kFileNotFound);
}

// P1P2 is the offset. When too many bytes are asked, the count available is returned in the
// status; for example, size 300, offset 200 and 150 wanted gives kWrongLe|0x64.
Reply ReadBinary(CardContext& ctx, const Command& cmd) {
  if (!cmd.has_p3 || !cmd.data.empty()) return Status(sw::kWrongLength);
  // Bit 8 of P1 would name a file by short identifier, which this card does not offer.
  if (cmd.p1 & 0x80) return Status(sw::kFunctionNotSupported);
  Ef* ef = ctx.CurrentEf();
  if (ef == nullptr) return Status(sw::kNotAllowed);
  // These are refused whatever their access rights say.
  if (ef->type == file_type::kKeyFile || ef->type == file_type::kRsaPrivate)
    return Status(sw::kSecurityNotSatisfied);
  if (!ctx.Allows(ef->access1)) return Status(sw::kSecurityNotSatisfied);
  std::size_t offset = cmd.p1p2();
  if (offset >= ef->size) return Status(sw::kWrongOffset);
  std::size_t available = ef->size - offset;
  std::size_t wanted = cmd.ExpectedLength();
  if (wanted > available) return Status(static_cast<uint16_t>(sw::kWrongLe | available));
  auto from = ef->content.begin() + static_cast<std::ptrdiff_t>(offset);
  return Data(Bytes(from, from + static_cast<std::ptrdiff_t>(wanted)));
}

// Writes are never truncated. For example, for a 300-byte file at offset 240, 60 bytes fit and 61
// are refused. RSA private-key files can be written here under their second access right.
Reply UpdateBinary(CardContext& ctx, const Command& cmd) {
  if (cmd.data.empty()) return Status(sw::kWrongLength);
  if (cmd.p1 & 0x80) return Status(sw::kFunctionNotSupported);
  Ef* ef = ctx.CurrentEf();
  if (ef == nullptr || ef->type == file_type::kKeyFile) return Status(sw::kNotAllowed);
  if (!ctx.Allows(ef->access2)) return Status(sw::kSecurityNotSatisfied);
  std::size_t offset = cmd.p1p2();
  if (offset >= ef->size) return Status(sw::kWrongOffset);
  if (cmd.data.size() > ef->size - offset) return Status(sw::kNotEnoughMemory);
  std::copy(cmd.data.begin(), cmd.data.end(), ef->content.begin() + static_cast<std::ptrdiff_t>(offset));
  ctx.changed = true;
  return Status(sw::kOk);
}

// Marks the card changed only on the first transition to operational, so repeating the command
// saves nothing.
Reply ActivateCard(CardContext& ctx, const Command& cmd) {
  if (cmd.p1p2() != 0) return Status(sw::kWrongP1P2);
  if (!cmd.data.empty()) return Status(sw::kWrongLength);
  if (!ctx.card.mf) return Status(sw::kFileNotFound);
  if (ctx.card.lifecycle != Lifecycle::kOperational) {
    ctx.card.lifecycle = Lifecycle::kOperational;
    ctx.changed = true;
  }
  return Status(sw::kOk);
}

}  // namespace cardsim
