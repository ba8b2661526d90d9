/*
 * Defines the shared handles, the init outputs and the lock that guards PKI calls.
 */
#include "quillgate/requests/pki_state.h"

std::uint32_t g_hDevice = 0;
std::uint32_t g_hApplication = 0;
std::uint8_t g_initOut1[64] = {};
std::uint8_t g_initOut2[84] = {};
std::mutex g_lockPki;
