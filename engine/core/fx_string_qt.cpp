// The conversions of the engine's strings to and from Qt's and the locale's encoding, apart from
// the rest of the string code so that a program that never converts does not load Qt.
#include <cstring>

#include <QString>
#include <QTextCodec>

#include "engine/core/fx_string.h"

QString CFX_ByteString::ToQString() const {
    return QString::fromLatin1(m_Str.data(), GetLength());
}

CFX_ByteString CFX_ByteString::FromQString(const QString& s) {
    return CFX_ByteString(s.toLatin1().toStdString());
}

QString CFX_ByteString::ToQStringUTF8() const {
    return QString::fromUtf8(m_Str.data(), GetLength());
}

CFX_ByteString CFX_ByteString::FromQStringUTF8(const QString& s) {
    return CFX_ByteString(s.toUtf8().toStdString());
}

CFX_WideString CFX_WideString::FromLocal(const char* s, FX_STRSIZE len) {
    if (!s)
        return CFX_WideString();
    if (len < 0)
        len = static_cast<FX_STRSIZE>(strlen(s));
    QTextCodec* codec = QTextCodec::codecForLocale();
    if (!codec)
        return FromUTF8(s, len);
    return FromQString(codec->toUnicode(s, len));
}

CFX_ByteString CFX_WideString::ToLocal() const {
    QTextCodec* codec = QTextCodec::codecForLocale();
    if (!codec)
        return UTF8Encode();
    return CFX_ByteString(codec->fromUnicode(ToQString()).toStdString());
}

QString CFX_WideString::ToQString() const {
    return QString::fromWCharArray(m_Str.data(), GetLength());
}

CFX_WideString CFX_WideString::FromQString(const QString& s) {
    std::wstring out(static_cast<size_t>(s.size()), L'\0');
    int n = s.toWCharArray(&out[0]);
    out.resize(n < 0 ? 0 : n);
    return CFX_WideString(std::move(out));
}

CFX_ByteString CFX_ByteString::FromLocal8Bit(const CFX_WideString& s) {
    return s.ToLocal();
}

CFX_WideString CFX_ByteString::ToLocalUnicode() const {
    return CFX_WideString::FromLocal(*this);
}
