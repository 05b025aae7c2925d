// The global `util`: C-style formatting, dates, masks and byte characters.
#pragma once

#include <QJSValue>
#include <QObject>
#include <QString>

class JSUtil : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE explicit JSUtil(QObject* parent = nullptr);

    // Widths and precisions of printf pieces are capped here.
    static constexpr int kMaxWidth = 1024;

    // The mask routine of printx, on UTF-16 text (also used by the special formats).
    static QString PrintX(const QString& mask, const QString& source);
    // One printf piece ("%5.2f|") with its value.
    static QString FormatPiece(const QString& piece, const QJSValue& value);

public slots:
    QJSValue printd(const QJSValue& cFormat, const QJSValue& oDate, bool bXFAPicture);
    QJSValue printd(const QJSValue& cFormat, const QJSValue& oDate) { return printd(cFormat, oDate, false); }
    QString printf(const QString& cFormat, const QJSValue& p1 = QJSValue(), const QJSValue& p2 = QJSValue(),
                   const QJSValue& p3 = QJSValue(), const QJSValue& p4 = QJSValue(), const QJSValue& p5 = QJSValue(),
                   const QJSValue& p6 = QJSValue(), const QJSValue& p7 = QJSValue(), const QJSValue& p8 = QJSValue(),
                   const QJSValue& p9 = QJSValue(), const QJSValue& p10 = QJSValue());
    QString printx(const QString& cFormat, const QString& cSource);
    QJSValue scand(const QString& cFormat, const QString& cSource);
    QString byteToChar(int nByte);
};
