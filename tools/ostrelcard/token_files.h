#pragma once
// The token's certificate file and container record, written and read as the library reads
// them (pki/token/token_layout.h).
#include <optional>
#include <string>

#include "pki/core/bytes.h"
#include "pki/token/token_layout.h"
#include "tools/ostrelcard/card.h"

namespace ostrelcard {

// The container of `label` in the current application; nullopt when there is none.
std::optional<CONTAINER_INFO> FindContainer(Card& card, const std::string& label);

pki::Bytes ReadCertificate(Card& card, const pki::TokenContainer& token);

// Puts `certificate` into the container's certificate file (made anew at its size) and then
// records it in the container; the user PIN must be verified.
void StoreCertificate(Card& card, CONTAINER_INFO record, uint8_t keyPairId, pki::ByteView certificate);

// Records the key pair in the container without a certificate (length 0).
void StoreKeyOnly(Card& card, CONTAINER_INFO record, uint8_t keyPairId);

// The RSAPublicKey DER of key pair `keyPairId`, as the card exports it.
pki::Bytes CardPublicKey(Card& card, uint8_t keyPairId);

}  // namespace ostrelcard
