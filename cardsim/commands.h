#pragma once
// The card's command handlers, grouped by family in commands_*.cpp; the dispatcher in
// card_processor.cpp picks one by class and instruction.
#include <cstdint>

#include "cardsim/apdu.h"
#include "cardsim/card_model.h"
#include "cardsim/rsa_keys.h"
#include "cardsim/session.h"
#include "cardsim/status_words.h"

namespace cardsim {

struct Reply {
  Bytes data;
  uint16_t sw = sw::kOk;
};

inline Reply Status(uint16_t status) { return Reply{{}, status}; }
inline Reply Data(Bytes data) { return Reply{std::move(data), sw::kOk}; }

struct CardContext {
  Card& card;
  Session& session;
  bool changed = false;  // the persistent state changed and must be saved

  Df* CurrentDf() { return card.FindDf(session.current_df); }
  Ef* CurrentEf();
  bool Allows(uint8_t access) const { return AccessAllows(access, session.security_state); }
};

using Handler = Reply (*)(CardContext&, const Command&);

// File system (commands_files.cpp).
Reply SelectFile(CardContext&, const Command&);
Reply CreateFile(CardContext&, const Command&);
Reply DeleteFile(CardContext&, const Command&);
Reply ReadBinary(CardContext&, const Command&);
Reply UpdateBinary(CardContext&, const Command&);
Reply ActivateCard(CardContext&, const Command&);

// PINs, keys, card data (commands_security.cpp).
Reply Verify(CardContext&, const Command&);
Reply ChangePin(CardContext&, const Command&);
Reply InstallKey(CardContext&, const Command&);
Reply GetData(CardContext&, const Command&);
Reply ClearStatus(CardContext&, const Command&);
Reply GetChallenge(CardContext&, const Command&);

// RSA (commands_rsa.cpp).
Reply GenerateRsaPair(CardContext&, const Command&);
Reply RsaPublic(CardContext&, const Command&);
Reply RsaPrivate(CardContext&, const Command&);

// SSF33 and SCB2 (commands_ssf33.cpp, commands_scb2.cpp).
Reply Ssf33GenerateKey(CardContext&, const Command&);
Reply Ssf33SessionKey(CardContext&, const Command&);
Reply Ssf33Cipher(CardContext&, const Command&);
Reply Scb2GenerateKey(CardContext&, const Command&);
Reply Scb2SessionKey(CardContext&, const Command&);
Reply Scb2Ecb(CardContext&, const Command&);
Reply Scb2Cbc(CardContext&, const Command&);

// Shared by the command families (commands_keys.cpp).
// The private key in file file_id of the current DF; on failure *status holds the answer.
// Its use right is checked unless only its public half will be used.
enum class KeyUse { kPrivate, kPublicHalf };
bool LoadPrivateKey(CardContext& ctx, uint16_t file_id, KeyUse use, RsaCrtKey* key, uint16_t* status);
// Puts a key into the current DF's key file: replacing a key needs that key's change right,
// adding one the key file's write right. Returns the status word.
uint16_t PutKey(CardContext& ctx, Key key);
// The session or numbered key a cipher command names; nullptr with *status set when absent.
const Key* FindCipherKey(CardContext& ctx, uint8_t key_id, uint8_t type, uint16_t* status);

}  // namespace cardsim
