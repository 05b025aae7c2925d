// The module pdfprobe-signature.so: the signature check of "pdfprobe save" for the light tool,
// which reads the document itself and loads this module, with the cryptography library and Qt,
// only for a file that holds signatures. It keeps every symbol but its entry to itself.
#include "engine_ext/security/signaturebytes.h"

extern "C" __attribute__((visibility("default"))) bool PdfProbeSignatureStillMatches(
    const SignatureByteCheck& check,
    const std::string& path) {
    return SignatureBytesStillMatch(check, path);
}
