// Whether a file holds a signature's bytes where its byte ranges leave room for them: read from
// the file alone, so a program may rule out a broken signature before it loads the cryptography
// library, and without Qt or the engine, so the signature module may use it too.
#include <cstdio>
#include <memory>

#include "engine_ext/security/signaturebytes.h"

bool SignatureBytesInFile(const std::string& path,
                          int64_t range1,
                          int64_t range2,
                          const std::string& contents) {
    if (range1 < 0 || range2 <= range1)
        return false;
    std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(path.c_str(), "rb"), fclose);
    if (!file || fseeko(file.get(), static_cast<off_t>(range1 + 1), SEEK_SET) != 0)
        return false;
    static const char kDigits[] = "0123456789ABCDEF";
    auto same = [&](char digit) {
        const int c = getc(file.get());
        return c != EOF && (c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c) == digit;
    };
    for (unsigned char byte : contents) {
        if (!same(kDigits[byte >> 4]) || !same(kDigits[byte & 15]))
            return false;
    }
    return ftello(file.get()) + 1 == range2;
}
