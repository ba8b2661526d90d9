#pragma once
// The local demo authority: an RSA-2048 key and a self-signed certificate, made on first use in
// a folder of the user's (mode 0700; the key file 0600, and refused when others may read it).
#include <string>

#include "pki/authority/certificate_issuer.h"

namespace ostrelcard {

// --ca-dir, else $XDG_DATA_HOME/quillgate/demo-authority, else ~/.local/share/quillgate/demo-authority.
std::string DefaultAuthorityDir();
std::string AuthorityCertificatePath(const std::string& dir);

// Loads the authority in `dir`, or makes it there when the folder holds none; `created` tells.
pki::Authority LoadOrCreateAuthority(const std::string& dir, bool* created);

}  // namespace ostrelcard
