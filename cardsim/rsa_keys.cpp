/*
 * Handles RSA keys as the card stores them: fixed-layout public and private key files are parsed
 * into and built from RsaPublicKey and RsaCrtKey, with values placed at fixed offsets behind fixed
 * tags. Keys are generated through OpenSSL's EVP interface, and the raw public and CRT private
 * operations are done with BIGNUM arithmetic, both returning blocks left-padded to kRsaBytes.
 * WrapKeyValue and UnwrapKeyValue build on those two operations to carry a short key value in a
 * PKCS#1 v1.5 type 2 block.
 */
#include "cardsim/rsa_keys.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <array>
#include <memory>

#include "cardsim/random.h"

namespace cardsim {
namespace {

constexpr std::array<uint8_t, 8> kPublicHeader = {0xC1, 0x06, 0xC0, 0x08, 0x13, 0x00, 0x00, 0x02};
constexpr std::array<uint8_t, 8> kPrivateHeader = {0xC2, 0x06, 0xC1, 0x08, 0x13, 0x00, 0x00, 0x05};
constexpr std::array<uint8_t, 3> kModulusTag = {0xC1, 0x81, 0x00};
constexpr std::array<uint8_t, 3> kExponentTag = {0xC1, 0x05, 0x00};
constexpr std::array<uint8_t, 3> kCrtTag = {0xC2, 0x41, 0x00};
// Each CRT value is 64 bytes; with its 3-byte tag the fields start 67 bytes apart, at 11, 78, 145,
// 212 and 279.
constexpr std::size_t kHalf = 64;
// Offsets of q, p, qinv, dq and dp in the private key file, each after its C2 41 00 tag.
constexpr std::array<std::size_t, 5> kCrtOffsets = {11, 78, 145, 212, 279};

struct BnFree {
  void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
struct CtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using BnCtx = std::unique_ptr<BN_CTX, CtxFree>;

Bn ToBn(ByteView bytes) {
  return Bn(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
}
Bn NewBn() { return Bn(BN_new()); }

std::optional<Bytes> FromBn(const BIGNUM* b, std::size_t width) {
  Bytes out(width);
  if (BN_bn2binpad(b, out.data(), static_cast<int>(width)) < 0) return std::nullopt;
  return out;
}

// Reads expected.size() bytes from at; callers first check that content is long enough.
bool Matches(ByteView content, std::size_t at, ByteView expected) {
  return std::equal(expected.begin(), expected.end(), content.begin() + static_cast<std::ptrdiff_t>(at));
}

void Put(Bytes& out, std::size_t at, ByteView bytes) {
  std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

// Right-aligns a big-endian value in a field of the given width; false when it does not fit.
bool PutRightAligned(Bytes& out, std::size_t at, std::size_t width, ByteView value) {
  // Leading zero bytes are dropped first: 00 00 01 00 01 into a width-4 field becomes 01 00 01 at
  // at+1 to at+3, leaving at+0 as it was.
  std::size_t skip = 0;
  while (skip < value.size() && value[skip] == 0) ++skip;
  ByteView v = value.subspan(skip);
  if (v.size() > width) return false;
  Put(out, at + width - v.size(), v);
  return true;
}

// Minimal width with no leading zero bytes, so the result can be shorter than the key size.
std::optional<Bytes> GetParam(const EVP_PKEY* pkey, const char* name) {
  BIGNUM* raw = nullptr;
  if (EVP_PKEY_get_bn_param(pkey, name, &raw) != 1) return std::nullopt;
  Bn b(raw);
  return FromBn(b.get(), static_cast<std::size_t>(BN_num_bytes(b.get())));
}

}  // namespace

std::optional<RsaPublicKey> ParsePublicKeyFile(ByteView content) {
  // Size is checked first because Matches reads without bounds. The modulus fills bytes 11 to 138
  // and the exponent 142 to 145; a zero first modulus byte means it does not fill its width and is
  // refused.
  if (content.size() < kPublicKeyFileBytes || !Matches(content, 0, kPublicHeader) ||
      !Matches(content, 8, kModulusTag) || !Matches(content, 139, kExponentTag))
    return std::nullopt;
  RsaPublicKey key;
  key.n.assign(content.begin() + 11, content.begin() + 139);
  key.e.assign(content.begin() + 142, content.begin() + 146);
  if (key.n[0] == 0) return std::nullopt;
  return key;
}

std::optional<RsaCrtKey> ParsePrivateKeyFile(ByteView content) {
  if (content.size() < kPrivateKeyFileBytes || !Matches(content, 0, kPrivateHeader))
    return std::nullopt;
  std::array<Bytes, 5> values;
  for (std::size_t i = 0; i < kCrtOffsets.size(); ++i) {
    std::size_t at = kCrtOffsets[i];
    if (!Matches(content, at - 3, kCrtTag)) return std::nullopt;
    values[i].assign(content.begin() + static_cast<std::ptrdiff_t>(at),
                     content.begin() + static_cast<std::ptrdiff_t>(at + kHalf));
  }
  // The file holds q, p, qinv, dq, dp in that order, so values is reordered into RsaCrtKey's p, q,
  // dp, dq, qinv.
  RsaCrtKey key{values[1], values[0], values[4], values[3], values[2]};
  auto zero = [](const Bytes& v) { return std::all_of(v.begin(), v.end(), [](uint8_t b) { return b == 0; }); };
  if (zero(key.p) || zero(key.q)) return std::nullopt;
  return key;
}

Bytes BuildPublicKeyFile(const RsaPublicKey& key) {
  Bytes out(kPublicKeyFileBytes, 0);
  Put(out, 0, kPublicHeader);
  Put(out, 8, kModulusTag);
  // Example: e = 01 00 01 goes to bytes 143 to 145, with byte 142 left zero.
  PutRightAligned(out, 11, kRsaBytes, key.n);
  Put(out, 139, kExponentTag);
  PutRightAligned(out, 142, 4, key.e);
  return out;
}

Bytes BuildPrivateKeyFile(const RsaCrtKey& key) {
  Bytes out(kPrivateKeyFileBytes, 0);
  Put(out, 0, kPrivateHeader);
  const std::array<const Bytes*, 5> values = {&key.q, &key.p, &key.qinv, &key.dq, &key.dp};
  for (std::size_t i = 0; i < values.size(); ++i) {
    Put(out, kCrtOffsets[i] - 3, kCrtTag);
    PutRightAligned(out, kCrtOffsets[i], kHalf, *values[i]);
  }
  return out;
}

// pub and priv are written only on success; the values come out at minimal width, and
// BuildPrivateKeyFile later pads them to 64 bytes.
bool GenerateRsaKeyPair(RsaPublicKey* pub, RsaCrtKey* priv) {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
      EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), EVP_PKEY_CTX_free);
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), 1024) != 1)
    return false;
  EVP_PKEY* raw = nullptr;
  if (EVP_PKEY_generate(ctx.get(), &raw) != 1) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(raw, EVP_PKEY_free);
  auto n = GetParam(pkey.get(), OSSL_PKEY_PARAM_RSA_N);
  auto e = GetParam(pkey.get(), OSSL_PKEY_PARAM_RSA_E);
  auto p = GetParam(pkey.get(), OSSL_PKEY_PARAM_RSA_FACTOR1);
  auto q = GetParam(pkey.get(), OSSL_PKEY_PARAM_RSA_FACTOR2);
  auto dp = GetParam(pkey.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1);
  auto dq = GetParam(pkey.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2);
  auto qinv = GetParam(pkey.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
  if (!n || !e || !p || !q || !dp || !dq || !qinv || n->size() != kRsaBytes) return false;
  *pub = RsaPublicKey{*n, *e};
  *priv = RsaCrtKey{*p, *q, *dp, *dq, *qinv};
  return true;
}

// n = p·q must be exactly kRsaBytes long; e is recovered as the inverse of dp modulo p − 1, since
// e·d ≡ 1 modulo p − 1 and dp = d mod (p − 1).
std::optional<RsaPublicKey> PublicKeyOf(const RsaCrtKey& key) {
  BnCtx ctx(BN_CTX_new());
  Bn p = ToBn(key.p), q = ToBn(key.q), dp = ToBn(key.dp);
  Bn n = NewBn(), pm1 = NewBn(), e = NewBn();
  if (!ctx || !p || !q || !dp || !n || !pm1 || !e) return std::nullopt;
  if (BN_mul(n.get(), p.get(), q.get(), ctx.get()) != 1 || BN_num_bytes(n.get()) != kRsaBytes ||
      BN_sub(pm1.get(), p.get(), BN_value_one()) != 1 ||
      BN_mod_inverse(e.get(), dp.get(), pm1.get(), ctx.get()) == nullptr)
    return std::nullopt;
  auto nb = FromBn(n.get(), kRsaBytes);
  auto eb = FromBn(e.get(), static_cast<std::size_t>(BN_num_bytes(e.get())));
  if (!nb || !eb) return std::nullopt;
  return RsaPublicKey{*nb, *eb};
}

std::optional<Bytes> RsaPublicOperation(const RsaPublicKey& key, ByteView block) {
  BnCtx ctx(BN_CTX_new());
  Bn n = ToBn(key.n), e = ToBn(key.e), m = ToBn(block), c = NewBn();
  if (!ctx || !n || !e || !m || !c || BN_is_zero(n.get())) return std::nullopt;
  // A block not numerically below n is refused rather than reduced.
  if (BN_cmp(m.get(), n.get()) >= 0) return std::nullopt;
  if (BN_mod_exp(c.get(), m.get(), e.get(), n.get(), ctx.get()) != 1) return std::nullopt;
  return FromBn(c.get(), kRsaBytes);
}

std::optional<Bytes> RsaPrivateOperation(const RsaCrtKey& key, ByteView block) {
  BnCtx ctx(BN_CTX_new());
  Bn p = ToBn(key.p), q = ToBn(key.q), dp = ToBn(key.dp), dq = ToBn(key.dq), qinv = ToBn(key.qinv);
  Bn c = ToBn(block), n = NewBn(), cp = NewBn(), cq = NewBn(), m1 = NewBn(), m2 = NewBn(),
     h = NewBn(), m = NewBn();
  if (!ctx || !p || !q || !dp || !dq || !qinv || !c || !n || !cp || !cq || !m1 || !m2 || !h || !m)
    return std::nullopt;
  if (BN_mul(n.get(), p.get(), q.get(), ctx.get()) != 1 || BN_cmp(c.get(), n.get()) >= 0)
    return std::nullopt;
  // RFC 8017, section 5.1.2, step 2.b.
  for (BIGNUM* secret : {dp.get(), dq.get(), p.get(), q.get()}) BN_set_flags(secret, BN_FLG_CONSTTIME);
  // Garner's recombination: m1 and m2 are the message modulo p and q, h = qinv·(m1 − m2) mod p,
  // and m = m2 + h·q, which stays below n because h < p and m2 < q.
  bool ok = BN_nnmod(cp.get(), c.get(), p.get(), ctx.get()) == 1 &&
            BN_nnmod(cq.get(), c.get(), q.get(), ctx.get()) == 1 &&
            BN_mod_exp_mont_consttime(m1.get(), cp.get(), dp.get(), p.get(), ctx.get(), nullptr) == 1 &&
            BN_mod_exp_mont_consttime(m2.get(), cq.get(), dq.get(), q.get(), ctx.get(), nullptr) == 1 &&
            BN_mod_sub(h.get(), m1.get(), m2.get(), p.get(), ctx.get()) == 1 &&
            BN_mod_mul(h.get(), h.get(), qinv.get(), p.get(), ctx.get()) == 1 &&
            BN_mul(m.get(), h.get(), q.get(), ctx.get()) == 1 &&
            BN_add(m.get(), m.get(), m2.get()) == 1;
  if (!ok) return std::nullopt;
  return FromBn(m.get(), kRsaBytes);
}

// Layout 00 02, random nonzero padding, one 00, then the value. For a 128-byte block and a 16-byte
// value, padding fills bytes 2 to 110, the zero sits at 111 and the value at 112 to 127; the
// 11-byte margin keeps at least 8 padding bytes.
std::optional<Bytes> WrapKeyValue(const RsaPublicKey& key, ByteView value) {
  if (value.size() + 11 > kRsaBytes) return std::nullopt;
  Bytes block(kRsaBytes, 0);
  block[1] = 0x02;
  std::size_t padding_end = kRsaBytes - value.size() - 1;
  for (std::size_t i = 2; i < padding_end; ++i) {
    // Zero bytes are redrawn so the first zero after byte 2 is the separator.
    do {
      block[i] = RandomBytes(1)[0];
    } while (block[i] == 0);
  }
  std::copy(value.begin(), value.end(), block.begin() + static_cast<std::ptrdiff_t>(padding_end + 1));
  return RsaPublicOperation(key, block);
}

std::optional<Bytes> UnwrapKeyValue(const RsaCrtKey& key, ByteView wrapped) {
  if (wrapped.size() != kRsaBytes) return std::nullopt;
  auto block = RsaPrivateOperation(key, wrapped);
  if (!block || (*block)[0] != 0x00 || (*block)[1] != 0x02) return std::nullopt;
  auto separator = std::find(block->begin() + 2, block->end(), uint8_t{0});
  // The separator must sit at index 10 or later, i.e. after at least 8 padding bytes as
  // WrapKeyValue writes; a separator in the last byte yields an empty value.
  if (separator == block->end() || separator - block->begin() < 10) return std::nullopt;
  return Bytes(separator + 1, block->end());
}

}  // namespace cardsim
