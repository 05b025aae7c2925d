// Whether signed messages match the bytes they sign, judged without the certificate stores or
// Qt: the checks a program makes before it decides whether a save must keep a signature.
#pragma once

#include <cstddef>
#include <string>

#include <openssl/cms.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

// The message in the DER (or BER) bytes; bytes after the encoded message are ignored. Null when
// there is none.
CMS_ContentInfo* CmsParseMessage(const void* der, size_t size);

// Of an RFC 3161 token: its time-stamp info when the token's signature matches it and its
// message imprint is the hash of `covered`, with the token's signers in `signers` (at least one;
// the caller frees both). Null (signers null) otherwise. The signer's chain is not judged.
TS_TST_INFO* CmsCoveringTimeStamp(CMS_ContentInfo* token,
                                  const void* covered,
                                  size_t size,
                                  STACK_OF(X509) * *signers);

// Whether `signature` is a signed message with a signer whose signature matches `data`.
bool CmsSignatureMatches(const std::string& signature, const std::string& data);
// Whether `token` is an RFC 3161 token that covers `data` (CmsCoveringTimeStamp).
bool CmsTimeStampCovers(const std::string& token, const std::string& data);
