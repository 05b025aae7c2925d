// One header and footer definition: six box texts with macros, margins, font and the number of
// the first page; and its settings document "HeaderFooterSettings", which every box object of
// the definition carries so that the document remembers how its headers were made.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

class QDomDocument;
class QDomElement;

struct headers_and_footers {
    QString name;
    double leftMargin = 0.0;
    double rightMargin = 0.0;
    double topMargin = 0.0;
    double bottomMargin = 0.0;
    QString headerLeft;
    QString headerCenter;
    QString headerRight;
    QString footerLeft;
    QString footerCenter;
    QString footerRight;
    double fontSize = 0.0;
    QColor color;
    QString fontFamily;
    bool underline = false;
    int pageOffset = 1;  // number shown for the first page

    // Box by position: 0-2 header left, centre, right; 3-5 footer left, centre, right; any
    // other index gives the footer left text.
    QString& GetText(int box);
    const QString& GetText(int box) const;

    bool operator==(const headers_and_footers& other) const;
    bool operator!=(const headers_and_footers& other) const { return !(*this == other); }
};

// Appends the settings document of the definition (macros as typed, one line of UTF-8) to the
// buffer; pageIndex fills the pageindex attributes of Bates elements.
void WriteHeaderFooterXml(QByteArray& buffer, const headers_and_footers& definition, int pageIndex);
void WriteBoxTextXml(const QString& text, int pageIndex, QDomDocument& document, QDomElement& parent);
void WriteBatesElement(const QString& part, int pageIndex, QDomDocument& document, QDomElement& parent);
void WriteDateElement(const QString& part, QDomDocument& document, QDomElement& parent);

// Fills the record from a settings document; box texts are appended to what the record holds.
// Malformed text leaves what was not reached as given (the page offset becomes 0 first).
headers_and_footers ReadHeaderFooterXml(headers_and_footers& record, const QString& xml);
void ReadBoxTexts(headers_and_footers& record, const QDomElement& element, bool footer);
void ReadBatesElement(const QDomElement& element, QString& text);
void ReadDateElement(const QDomElement& element, QString& text);
