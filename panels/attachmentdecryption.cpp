/*
 * Decrypts one embedded file with a password of its own and then undoes the remaining stream
 * filters. A local security handler checks the password and feeds a local crypto handler, which
 * decrypts the raw stream data; a temporary stream with a cleaned copy of the dictionary then goes
 * through CPDF_StreamAcc for decoding. The caller's bytes are assigned only after the last step
 * has succeeded.
 */
#include "panels/attachmentdecryption.h"

#include <memory>

#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_cryptohandler.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_parser.h"
#include "engine/parser/cpdf_standardsecurityhandler.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_streamacc.h"

bool DecryptEmbeddedFile(CPDF_Document* doc, CPDF_Dictionary* fileSpec, const QString& password, QByteArray& bytes) {
    CPDF_Parser* parser = doc ? doc->GetParser() : nullptr;
    CPDF_Dictionary* encrypt = parser ? parser->GetEncryptDict() : nullptr;
    CPDF_Dictionary* ef = fileSpec ? fileSpec->GetDictBy("EF") : nullptr;
    CPDF_Stream* stream = ef ? ef->GetStreamBy("F") : nullptr;
    if (!encrypt || !stream || !stream->GetDict())
        return false;
    // Stays empty when the document has no ID array; the handler is then set up without one.
    CFX_ByteString fileId;
    if (CPDF_Array* id = parser->GetIDArray())
        fileId = id->GetStringAt(0);
    CPDF_StandardSecurityHandler handler;
    const QByteArray utf8 = password.toUtf8();
    if (!handler.InitWithPassword(encrypt, fileId, CFX_ByteString(utf8.constData(), utf8.size())))
        return false;
    CPDF_StandardCryptoHandler crypto;
    if (!crypto.Init(encrypt, &handler))
        return false;
    CFX_ByteString plain;
    if (!crypto.DecryptStreamData(stream->GetObjNum(), stream->GetGenNum(), stream->GetDict(), stream->GetRawData(),
                                  stream->GetRawSize(), &plain))
        return false;
    // What stays to undo is every filter after the crypt filter.
    std::unique_ptr<CPDF_Dictionary> dict = stream->GetDict()->CloneDictionary();
    if (CPDF_Array* filters = dict->GetArrayBy("Filter")) {
        CPDF_Array* parms = dict->GetArrayBy("DecodeParms");
        // Runs backwards so that a removal does not shift entries still to be visited. DecodeParms
        // runs parallel to Filter and loses the same index: [Crypt, FlateDecode] becomes
        // [FlateDecode] with its own parameters.
        for (int i = filters->GetCount() - 1; i >= 0; --i) {
            CPDF_Object* f = filters->GetDirectObjectAt(i);
            if (f && f->IsName() && f->GetString() == "Crypt") {
                filters->RemoveAt(i);
                if (parms && i < parms->GetCount())
                    parms->RemoveAt(i);
            }
        }
        if (filters->GetCount() == 0) {
            dict->RemoveAt("Filter");
            dict->RemoveAt("DecodeParms");
        }
    }
    CPDF_Stream decrypted(reinterpret_cast<const uint8_t*>(plain.c_str()), size_t(plain.GetLength()), std::move(dict));
    CPDF_StreamAcc acc;
    if (!acc.LoadAllData(&decrypted))
        return false;
    // The data belongs to acc, which ends with this function, so QByteArray takes a deep copy.
    bytes = QByteArray(reinterpret_cast<const char*>(acc.GetData()), int(acc.GetSize()));
    return true;
}
