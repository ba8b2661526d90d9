/*
 * Holds the tool's command table, a function-local static vector built on the first call to
 * Commands. Each entry gives the command's name, its one-line summary, the extra help text, the
 * options it accepts and the function that runs it. Shared options come from small builders, so
 * every card command describes --reader, --driver, --pin-file and --label in the same words.
 * UseDriverOption passes --driver on only through the EBLPKIAPI_DRIVER environment variable, so it
 * must run before the driver is loaded.
 */
#include "tools/ostrelcard/commands.h"

#include <stdlib.h>

#include "pki/token/token_layout.h"

namespace ostrelcard {

// Card reads an empty reader name as the first reader that holds a card, which is how the default
// in this help text comes about.
OptionRule ReaderOption() { return {"reader", "NAME", "the reader (default: the first that holds a card)"}; }
OptionRule DriverOption() {
  return {"driver", "FILE", "the card driver (default: EBLPKIAPI_DRIVER, else libostrelIC.so)"};
}
// Each command passes its own wording for the lines of the PIN file, since the order and meaning
// of the PINs differ from command to command.
OptionRule PinFileOption(const char* lines) { return {"pin-file", "FILE", lines}; }
OptionRule LabelOption() { return {"label", "LABEL", "the token's label, a container name (default LAB_USERCERT_SIG)"}; }

void UseDriverOption(const Options& options) {
  // Overwrites any EBLPKIAPI_DRIVER already set; without --driver the environment is left as it
  // is.
  if (options.Has("driver")) setenv("EBLPKIAPI_DRIVER", options.Get("driver").c_str(), 1);
}

const std::vector<Command>& Commands() {
  // Built once, on the first call; the returned reference stays valid for the rest of the program.
  // Options with a null placeholder, such as draw-pins, key-only and replace, take no value.
  // Continuation lines of a help text are indented by hand so that they line up under the text of
  // the first line.
  static const std::vector<Command> commands = {
      {"readers", "list the readers and whether they hold a card", "", {DriverOption()}, RunReaders},
      {"personalise", "lay out a blank card: master file, token application, PINs",
       "Creates the master file and the token application with its user PIN and unblock PIN.\n"
       "The unblock PIN also guards the master file. A card that has a master file is refused.\n",
       {ReaderOption(), DriverOption(),
        PinFileOption("new user PIN on line 1, new unblock PIN on line 2 (\"-\": stdin)"),
        {"draw-pins", nullptr, "draw a 6-digit user PIN and an 8-digit unblock PIN from the card's\n"
                               "                          random generator and print them once"},
        {"user-retries", "N", "tries of the user PIN, 1 to 15 (default 5)"},
        {"unblock-retries", "N", "tries of the unblock PIN, 1 to 15 (default 10)"}},
       RunPersonalise},
      {"enrol", "make a token: a key pair on the card, its certificate, the label's container",
       "The card generates an RSA-1024 key pair; the certificate for it comes from the local\n"
       "demo authority (made on first use), with the licence texts as extensions\n"
       "0.6.3.1040.1 to 0.6.3.1040.4, or from --cert, checked against the card's key.\n",
       {ReaderOption(), DriverOption(), PinFileOption("the user PIN on line 1 (\"-\": stdin)"), LabelOption(),
        {"company", "TEXT", "company name (0.6.3.1040.1), also the certificate's common name"},
        {"registration", "TEXT", "registration number (0.6.3.1040.2)"},
        {"legal-rep", "TEXT", "legal representative (0.6.3.1040.3)"},
        {"address", "TEXT", "address (0.6.3.1040.4)"},
        {"days", "N", "validity of the certificate in days (default 730)"},
        {"ca-dir", "DIR", "folder of the demo authority"},
        {"cert-out", "FILE", "also write the new certificate there (PEM)"},
        {"key-only", nullptr, "make the key pair and the container only; \"csr\" then asks a CA for\n"
                              "                          the certificate, which \"import-cert\" stores"},
        {"replace", nullptr, "replace a token that the label has already"}},
       RunEnrol},
      {"import-cert", "store a certificate you have for the card's key under a label",
       "The certificate (PEM or DER) must be for the key pair of the label's container: a\n"
       "certificate for another key is refused (-140116).\n",
       {ReaderOption(), DriverOption(), PinFileOption("the user PIN on line 1 (\"-\": stdin)"), LabelOption(),
        {"cert", "FILE", "the certificate to store"}},
       RunImportCertificate},
      {"csr", "a certificate request (PKCS#10) for the label's key, signed on the card",
       "The request carries the card's public key and the given subject, and is signed with the\n"
       "card's key (SHA-256 with RSA), so a CA can check that the card holds the key.\n",
       {ReaderOption(), DriverOption(), PinFileOption("the user PIN on line 1 (\"-\": stdin)"), LabelOption(),
        {"common-name", "TEXT", "the subject's common name (required)"},
        {"out", "FILE", "where the request goes (PEM; default: standard output)"}},
       RunCertificateRequest},
      {"show", "serial number, sizes, COS version, PIN tries and containers of a card", "",
       {ReaderOption(), DriverOption()}, RunShow},
      {"change-pin", "change the user PIN (or, with --unblock, the unblock PIN)", "",
       {ReaderOption(), DriverOption(), PinFileOption("the current PIN on line 1, the new one on line 2"),
        {"unblock", nullptr, "change the unblock PIN"}},
       RunChangePin},
      {"unblock", "give the user PIN a new value and all its tries, with the unblock PIN", "",
       {ReaderOption(), DriverOption(), PinFileOption("the unblock PIN on line 1, the new user PIN on line 2"),
        {"retries", "N", "tries of the new user PIN, 1 to 15 (default 5)"}},
       RunUnblock},
      {"random", "draw random bytes from the card, printed in hex", "",
       {ReaderOption(), DriverOption(), {"bytes", "N", "how many, 1 to 4096 (default 16)"}}, RunRandom},
      {"authority", "make the demo authority if need be and print its certificate's file", "",
       {{"ca-dir", "DIR", "folder of the demo authority"}}, RunAuthority},
  };
  return commands;
}

}  // namespace ostrelcard
