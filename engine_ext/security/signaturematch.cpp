// The check of a signature against the bytes of its file, without Qt: whether the signature
// matches what its byte ranges cover, whoever signed it (the light command-line tool's save loads
// it, with the cryptography library, only for a file that holds signatures).
#include <cstdio>
#include <memory>

#include "engine_ext/security/signaturebytes.h"
#include "platform/crypto/cmsmatch.h"

namespace {

bool IsPdfWhitespace(int c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool ReadAt(FILE* file, int64_t offset, size_t size, std::string* out) {
    out->resize(size);
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 &&
           (size == 0 || fread(&(*out)[0], 1, size, file) == size);
}

}  // namespace

bool SignatureBytesStillMatch(const SignatureByteCheck& check, const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(path.c_str(), "rb"), fclose);
    if (!file || fseeko(file.get(), 0, SEEK_END) != 0)
        return false;
    const int64_t size = ftello(file.get());
    const int64_t range1 = check.range1, range2 = check.range2, range3 = check.range3;
    // The ranges frame the /Contents string and nothing else: "<", its digits, ">".
    if (range1 <= 0 || range2 <= range1 + 1 || range3 < 0 || range2 + range3 > size)
        return false;
    std::string gap;
    if (!ReadAt(file.get(), range1, static_cast<size_t>(range2 - range1), &gap) || gap.front() != '<' ||
        gap.back() != '>')
        return false;
    for (size_t i = 1; i + 1 < gap.size(); ++i) {
        if (!IsSignatureHexDigit(gap[i]) && !IsPdfWhitespace(static_cast<unsigned char>(gap[i])))
            return false;
    }
    if (!SignatureBytesInFile(path, range1, range2, check.contents))
        return false;
    std::string signedBytes, second;
    if (!ReadAt(file.get(), 0, static_cast<size_t>(range1), &signedBytes) ||
        !ReadAt(file.get(), range2, static_cast<size_t>(range3), &second))
        return false;
    signedBytes += second;
    return check.documentTimeStamp ? CmsTimeStampCovers(check.contents, signedBytes)
                                   : CmsSignatureMatches(check.contents, signedBytes);
}
