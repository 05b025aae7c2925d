// Test helpers: tiny PDF files written by hand and encrypted copies made by qpdf, with the
// /Encrypt values and file key that qpdf reports. Header-only, shared by the crypto and security
// tests.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVector>

#include <string>

#include "engine/core/fx_textcodec.h"
#include "tests/support/testfiles.h"

namespace qpdf_fixture {

inline bool HaveQpdf() {
    QProcess p;
    p.start("qpdf", {"--version"});
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Runs qpdf; exit codes 0 and 3 (warnings) count as success.
inline bool RunQpdf(const QStringList& args, QByteArray* out = nullptr, int* exitCode = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start("qpdf", args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return false;
    if (out)
        *out = p.readAllStandardOutput();
    if (exitCode)
        *exitCode = p.exitCode();
    return p.exitCode() == 0 || p.exitCode() == 3;
}

// Assembles a PDF from object bodies (object i + 1 is objects[i]) and trailer entries.
inline QByteArray BuildPdf(const QVector<QByteArray>& objects, const QByteArray& trailerEntries) {
    QByteArray pdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    QVector<int> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const int xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (int off : offsets)
        pdf += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " " + trailerEntries + " >>\n";
    pdf += "startxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

inline QByteArray StreamObject(const QByteArray& dictEntries, const QByteArray& data) {
    return "<< " + dictEntries + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

inline const char* kContent() {
    return "BT /F1 12 Tf 20 100 Td (Hello secret world) Tj ET";
}
inline const char* kTitle() {
    return "Secret title";
}

// A one-page document with a content stream, an Info /Title and an XMP metadata stream.
inline QByteArray PlainPdf() {
    QVector<QByteArray> objs;
    objs << "<< /Type /Catalog /Pages 2 0 R /Metadata 6 0 R >>";
    objs << "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objs << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>";
    objs << StreamObject("", kContent());
    objs << QByteArray("<< /Title (") + kTitle() + ") >>";
    objs << StreamObject("/Type /Metadata /Subtype /XML",
                         "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta "
                         "xmlns:x='adobe:ns:meta/'/><?xpacket end='w'?>");
    return BuildPdf(objs,
                    "/Root 1 0 R /Info 5 0 R /ID [<00112233445566778899aabbccddeeff> "
                    "<00112233445566778899aabbccddeeff>]");
}

using ::WriteFile;

struct EncryptCase {
    int bits = 128;
    bool aes = false;
    bool cleartextMetadata = false;
    bool forceR5 = false;
    QString user;
    QString owner;
    QStringList restrictions;  // permission options of qpdf's --encrypt
};

// Encrypts `in` into `out` with qpdf; `extra` options go before the encryption options.
inline bool Encrypt(const QString& in,
                    const QString& out,
                    const EncryptCase& c,
                    const QStringList& extra = {}) {
    QStringList args = extra;
    if (c.bits < 256)
        args << "--allow-weak-crypto";
    args << "--encrypt" << c.user << c.owner << QString::number(c.bits);
    if (c.aes && c.bits == 128)
        args << "--use-aes=y";
    if (c.cleartextMetadata)
        args << "--cleartext-metadata";
    if (c.forceR5)
        args << "--force-R5";
    args << c.restrictions;
    args << "--" << in << out;
    return RunQpdf(args);
}

// A string value of qpdf's JSON: "b:<hex>" binary or "u:<text>" UTF-8.
inline std::string JsonBytes(const QJsonValue& v) {
    const QString s = v.toString();
    if (s.startsWith("b:"))
        return QByteArray::fromHex(s.mid(2).toLatin1()).toStdString();
    if (s.startsWith("u:")) {
        // qpdf shows a string as text when its bytes read as a text string and come back the same
        // through its encoder: binary strings (keys, /Perms) do so now and then. The encoder writes
        // PDFDocEncoding where every character has a code (its undefined codes stand for the
        // characters of the same number, 9F for the replacement character), else FE FF and
        // UTF-16BE.
        const QString text = s.mid(2);
        std::string doc;
        for (const QChar c : text) {
            int code = c.unicode() == 0xFFFD ? 0x9F : -1;
            for (int b = 0; b < 256 && code < 0; ++b) {
                const wchar_t mapped = PDF_DocEncodingToUnicode(static_cast<uint8_t>(b));
                if ((mapped ? mapped : static_cast<wchar_t>(b)) == static_cast<wchar_t>(c.unicode()))
                    code = b;
            }
            if (code < 0)
                break;
            doc += static_cast<char>(code);
        }
        if (doc.size() == static_cast<size_t>(text.size()))
            return doc;
        std::string utf16 = "\xFE\xFF";
        for (const QChar c : text) {
            utf16 += static_cast<char>(c.unicode() >> 8);
            utf16 += static_cast<char>(c.unicode() & 0xFF);
        }
        return utf16;
    }
    return std::string();
}

struct EncryptInfo {
    QJsonObject encrypt;  // the /Encrypt dictionary as qpdf shows it
    std::string id0;
    std::string fileKey;
    // Object numbers of PlainPdf()'s page content, Info dictionary and metadata stream as
    // written by qpdf.
    int contentsObj = 0;
    int infoObj = 0;
    int metadataObj = 0;
};

inline int RefNumber(const QJsonValue& v) {
    return v.toString().section(' ', 0, 0).toInt();
}

// Reads /Encrypt, /ID[0] and (with a right password) the file key that qpdf derives.
inline bool ReadEncryptInfo(const QString& path, const QString& password, EncryptInfo* info) {
    QByteArray json;
    if (!RunQpdf({"--password=" + password, "--json", "--json-key=qpdf", path}, &json))
        return false;
    const QJsonArray parts = QJsonDocument::fromJson(json).object().value("qpdf").toArray();
    if (parts.size() < 2)
        return false;
    const QJsonObject objects = parts.at(1).toObject();
    const QJsonObject trailer = objects.value("trailer").toObject().value("value").toObject();
    info->id0 = JsonBytes(trailer.value("/ID").toArray().at(0));
    const QJsonValue encrypt = trailer.value("/Encrypt");
    info->encrypt = encrypt.isObject()
                        ? encrypt.toObject()
                        : objects.value("obj:" + encrypt.toString()).toObject().value("value").toObject();
    info->infoObj = RefNumber(trailer.value("/Info"));
    const QString rootRef = trailer.value("/Root").toString();
    const QJsonObject root = objects.value("obj:" + rootRef).toObject().value("value").toObject();
    info->metadataObj = RefNumber(root.value("/Metadata"));
    const QJsonObject pages =
        objects.value("obj:" + root.value("/Pages").toString()).toObject().value("value").toObject();
    const QJsonObject page = objects.value("obj:" + pages.value("/Kids").toArray().at(0).toString())
                                 .toObject()
                                 .value("value")
                                 .toObject();
    info->contentsObj = RefNumber(page.value("/Contents"));
    QByteArray text;
    if (!RunQpdf({"--password=" + password, "--show-encryption-key", "--show-encryption", path}, &text))
        return false;
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith("Encryption key = "))
            info->fileKey = QByteArray::fromHex(line.mid(17).trimmed()).toStdString();
    }
    return !info->encrypt.isEmpty() && !info->fileKey.empty();
}

}  // namespace qpdf_fixture
