// Helpers shared by the writer tests: documents from bytes, saves to bytes, and qpdf checks.
#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <memory>
#include <string>

#include "engine/parser/cpdf_cryptohandler.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_standardsecurityhandler.h"
#include "engine/writer/cpdf_creator.h"
#include "engine/writer/fx_filewrite.h"

using DocPtr = std::unique_ptr<CPDF_Document>;

// Made without a parser, unlike the documents from LoadBytes. The caller owns the result.
inline DocPtr NewDocument() {
    auto doc = std::make_unique<CPDF_Document>();
    doc->CreateNewDoc();
    return doc;
}

// The document parsed from the bytes, or null.
inline DocPtr LoadBytes(const std::string& bytes, const char* password = nullptr) {
    auto parser = std::make_unique<CPDF_Parser>();
    // Null means that no password is set at all, while an empty string is still passed on.
    if (password)
        parser->SetPassword(CFX_ByteString(password));
    // The document takes ownership of the parser on the next line, so the plain pointer is kept to
    // start the parse afterwards.
    CPDF_Parser* raw = parser.get();
    auto doc = std::make_unique<CPDF_Document>(std::move(parser));
    // The order matters: the bytes are parsed first, and LoadDoc runs only if that succeeded. On
    // either failure the document goes away with its parser.
    if (raw->StartParseMemory(bytes.data(), bytes.size()) != CPDF_Parser::SUCCESS || !doc->LoadDoc())
        return nullptr;
    return doc;
}

// Saves with the creator; empty on failure.
inline std::string SaveBytes(CPDF_Document* doc,
                             FX_DWORD flags,
                             int version = 0,
                             CPDF_Creator::Error* error = nullptr) {
    CFX_MemoryFileWrite sink;
    CPDF_Creator creator(doc);
    creator.SetFileVersion(version);
    bool ok = creator.Create(&sink, flags);
    // Filled in on success too, so a caller never reads an old value. It must be read here, while
    // the creator still exists.
    if (error)
        *error = creator.GetLastError();
    // Bytes that reached the sink before a failure are dropped, so a caller never gets a partial
    // file.
    return ok ? sink.TakeData() : std::string();
}

inline bool HaveQpdf() {
    return !QStandardPaths::findExecutable("qpdf").isEmpty();
}

// qpdf's complaints about the bytes (empty when `qpdf --check` finds them clean); the page count
// goes to *pages.
inline QString QpdfCheckBytes(const std::string& bytes,
                              int* pages = nullptr,
                              const QString& password = QString()) {
    QTemporaryFile file;
    if (!file.open())
        return "cannot write a temporary file";
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    // qpdf opens the file by name while it is still open here, so the buffered bytes must be on
    // disk before the process starts.
    file.flush();
    QStringList args{"--check", "--show-npages"};
    if (!password.isEmpty())
        args << "--password=" + password;
    args << file.fileName();
    QProcess p;
    // Merged because warnings and errors go to standard error, and the returned text has to
    // include them.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("qpdf", args);
    // This is also false when the process could not be started. The early return leaves *pages as
    // it was.
    if (!p.waitForFinished(60000))
        return "qpdf timed out";
    QByteArray out = p.readAll();
    if (pages) {
        // The count is expected on the last line, after the output of the check. A last line that
        // is not a number gives 0.
        QList<QByteArray> lines = out.trimmed().split('\n');
        *pages = lines.isEmpty() ? -1 : lines.last().trimmed().toInt();
    }
    // qpdf exits with 3 for mere warnings, so these count as complaints too. A crash is caught by
    // the exit status.
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return QString();
    return QString::fromLatin1(out);
}

// Text of `qpdf --show-object=N --filtered-stream-data` (or of the dictionary without the flag).
inline QByteArray QpdfShow(const std::string& bytes,
                           const QString& what,
                           bool streamData,
                           const QString& password = QString()) {
    QTemporaryFile file;
    if (!file.open())
        return QByteArray();
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    file.flush();
    QStringList args{"--show-object=" + what};
    if (streamData)
        args << "--filtered-stream-data";
    if (!password.isEmpty())
        args << "--password=" + password;
    args << file.fileName();
    QProcess p;
    p.start("qpdf", args);
    p.waitForFinished(60000);
    // Only standard output is returned, so warnings do not mix with the stream data. A run that
    // fails may therefore give an empty result without further notice.
    return p.readAllStandardOutput();
}

// New standard security (AES-256 or 128-bit RC4) on `doc`, as the encryption writers set it up.
struct NewSecurity {
    // Points into the document, which owns the dictionary, so the document must outlive the use of
    // this pointer.
    CPDF_Dictionary* dict = nullptr;
    CPDF_Array ids;
    CPDF_StandardSecurityHandler handler;
    std::unique_ptr<CPDF_CryptoHandler> crypto;

    // cfByReference: /CF is an indirect object; attachmentsOnly: streams and strings stay in the
    // clear (/Identity) and only embedded files use the AES-256 filter (/EFF).
    bool Create(CPDF_Document* doc, bool aes256, bool cfByReference = false, bool attachmentsOnly = false) {
        auto encrypt = std::make_unique<CPDF_Dictionary>();
        encrypt->SetAtName("Filter", "Standard");
        encrypt->SetAtInteger("P", -3904);
        if (aes256) {
            encrypt->SetAtInteger("V", 5);
            encrypt->SetAtInteger("R", 6);
            encrypt->SetAtInteger("Length", 256);
            auto std = std::make_unique<CPDF_Dictionary>();
            std->SetAtName("CFM", "AESV3");
            // In bytes, while the /Length of the encryption dictionary is in bits: 32 times 8 is
            // the 256 set above.
            std->SetAtInteger("Length", 32);
            auto cf = std::make_unique<CPDF_Dictionary>();
            cf->SetAt("StdCF", std::move(std));
            if (cfByReference)
                encrypt->SetAtReference("CF", doc, doc->AddIndirectObject(std::move(cf)));
            else
                encrypt->SetAt("CF", std::move(cf));
            encrypt->SetAtName("StmF", attachmentsOnly ? "Identity" : "StdCF");
            encrypt->SetAtName("StrF", attachmentsOnly ? "Identity" : "StdCF");
            if (attachmentsOnly)
                encrypt->SetAtName("EFF", "StdCF");
        } else {
            encrypt->SetAtInteger("V", 2);
            encrypt->SetAtInteger("R", 3);
            encrypt->SetAtInteger("Length", 128);
        }
        FX_DWORD num = doc->AddIndirectObject(std::move(encrypt));
        // Ownership has moved to the document, so the dictionary is fetched again by its number,
        // and the handler works on the stored object, not on a copy.
        dict = doc->GetIndirectObject(num)->AsDictionary();
        CFX_ByteString id = GenerateFileID(num, doc->GetLastObjNum());
        // Both parts of the file identifier are the same, as is usual for a file that has not been
        // updated since it was created.
        ids.AddParsed(std::make_unique<CPDF_String>(id, true));
        ids.AddParsed(std::make_unique<CPDF_String>(id, true));
        // OnCreate comes first because the crypto handler is then made from this security handler
        // and initialised with the same dictionary. If it fails, crypto stays null.
        if (!handler.OnCreate(dict, &ids, "user", "owner", 0))
            return false;
        crypto = handler.CreateCryptoHandler();
        return crypto && crypto->Init(dict, &handler);
    }
};
