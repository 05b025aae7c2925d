/*
 * Converts a header and footer definition to its XML settings document and back. Writing turns the
 * plain values into attributes and cuts each box text into pieces: Bates and date macros become
 * elements, the rest stays as text nodes. Reading dispatches on tag names in whatever order they
 * come and rebuilds the macro strings by appending to the box texts. The two directions must stay
 * in step on tag names, attribute names, the box numbering of GetText and the page offset, which
 * is stored one lower than it is held. Macros are stored here, not expanded.
 */
#include "model/headerfooter.h"

#include <QDomDocument>
#include <QDomElement>
#include <QRegularExpression>
#include <QStringList>

#include "model/headerfootermacros.h"

QString& headers_and_footers::GetText(int box) {
    switch (box) {
        case 0: return headerLeft;
        case 1: return headerCenter;
        case 2: return headerRight;
        case 4: return footerCenter;
        case 5: return footerRight;
        default: return footerLeft;
    }
}

const QString& headers_and_footers::GetText(int box) const {
    return const_cast<headers_and_footers*>(this)->GetText(box);
}

// Compares every member, the doubles exactly, so margins that differ in the last bit make two
// definitions unequal. A member added to the struct has to be added here as well, or a change in
// it goes unnoticed.
bool headers_and_footers::operator==(const headers_and_footers& o) const {
    return name == o.name && leftMargin == o.leftMargin && rightMargin == o.rightMargin &&
           topMargin == o.topMargin && bottomMargin == o.bottomMargin && headerLeft == o.headerLeft &&
           headerCenter == o.headerCenter && headerRight == o.headerRight && footerLeft == o.footerLeft &&
           footerCenter == o.footerCenter && footerRight == o.footerRight && fontSize == o.fontSize &&
           color == o.color && fontFamily == o.fontFamily && underline == o.underline &&
           pageOffset == o.pageOffset;
}

// ---- writing -----------------------------------------------------------------------------------

void WriteBatesElement(const QString& part, int pageIndex, QDomDocument& document, QDomElement& parent) {
    // The attributes hold parsed values, not the typed text: digits are already limited to 0 to 15
    // and the escapes in prefix and suffix are resolved. ReadBatesElement puts the escapes back
    // through MakeBatesMacro.
    const BatesMacroFields fields = ParseBatesMacro(part);
    QDomElement bates = document.createElement(QStringLiteral("Bates"));
    bates.setAttribute(QStringLiteral("start"), fields.start);
    bates.setAttribute(QStringLiteral("ndigits"), fields.digits);
    bates.setAttribute(QStringLiteral("pageindex"), pageIndex);
    bates.setAttribute(QStringLiteral("prefix"), fields.prefix);
    bates.setAttribute(QStringLiteral("suffix"), fields.suffix);
    parent.appendChild(bates);
}

// Stores a date macro as its components in typed order, each with its letter count as format:
// "<<mm/dd/yyyy>>" becomes Month 2, "/", Day 2, "/", Year 4.
void WriteDateElement(const QString& part, QDomDocument& document, QDomElement& parent) {
    int counts[3] = {0, 0, 0};  // d, m, y
    QList<QChar> order;
    QChar separator;
    for (const QChar c : part) {
        const int letter = c == QLatin1Char('d') ? 0 : c == QLatin1Char('m') ? 1 : c == QLatin1Char('y') ? 2 : -1;
        if (letter >= 0) {
            if (counts[letter]++ == 0)
                order << c;
        } else if (c != QLatin1Char('<') && c != QLatin1Char('>')) {
            order << c;
            separator = c;
        }
    }
    static const char* const kNames[3] = {"Day", "Month", "Year"};
    QDomElement date = document.createElement(QStringLiteral("Date"));
    auto addComponent = [&](int letter) {
        QDomElement e = document.createElement(QLatin1String(kNames[letter]));
        e.setAttribute(QStringLiteral("format"), counts[letter]);
        date.appendChild(e);
    };
    for (const QChar c : order) {
        if (c == QLatin1Char('d'))
            addComponent(0);
        else if (c == QLatin1Char('m'))
            addComponent(1);
        else if (c == QLatin1Char('y'))
            addComponent(2);
        else if (c == separator)
            date.appendChild(document.createTextNode(QString(c)));
    }
    // Components missing from the macro are added last with format 0, so Date has all three
    // elements; "<<m/d>>" gets a Year with 0, which reads back as no letters.
    for (int letter = 0; letter < 3; ++letter)
        if (counts[letter] == 0)
            addComponent(letter);
    parent.appendChild(date);
}

void WriteBoxTextXml(const QString& text, int pageIndex, QDomDocument& document, QDomElement& parent) {
    // Cuts at positions, not characters: before each "<<" and after each ">>", so no text is lost.
    // "No. <<1>> end" gives "No. ", "<<1>>" and " end".
    static const QRegularExpression cut(QStringLiteral("(?=<<)|(?<=>>)"));
    const QStringList parts = text.split(cut, Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const bool macro = part.startsWith(QLatin1String("<<")) && part.endsWith(QLatin1String(">>"));
        // The fixed start has 15 characters and the closing brackets 2, so 18 demands at least one
        // character after the "#".
        if (macro && part.size() >= 18 && part.startsWith(QLatin1String("<<Bates Number#"))) {
            WriteBatesElement(part, pageIndex, document, parent);
        } else if (macro && part.size() >= 6 &&
                   (part.at(2) == QLatin1Char('d') || part.at(2) == QLatin1Char('m') ||
                    part.at(2) == QLatin1Char('y'))) {
            // Six characters is the shortest form taken as a date, such as "<<dd>>"; a single
            // letter as in "<<d>>" stays text.
            WriteDateElement(part, document, parent);
        } else {
            parent.appendChild(document.createTextNode(part));
        }
    }
}

void WriteHeaderFooterXml(QByteArray& buffer, const headers_and_footers& d, int pageIndex) {
    QDomDocument document;
    document.appendChild(
        document.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = document.createElement(QStringLiteral("HeaderFooterSettings"));
    root.setAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    document.appendChild(root);

    QDomElement name = document.createElement(QStringLiteral("StructName"));
    name.appendChild(document.createTextNode(d.name));
    root.appendChild(name);

    QDomElement font = document.createElement(QStringLiteral("Font"));
    font.setAttribute(QStringLiteral("name"), d.fontFamily);
    font.setAttribute(QStringLiteral("size"), d.fontSize);
    font.setAttribute(QStringLiteral("underline"), d.underline ? QStringLiteral("1") : QStringLiteral("0"));
    root.appendChild(font);

    QDomElement color = document.createElement(QStringLiteral("Color"));
    color.setAttribute(QStringLiteral("r"), d.color.red());
    color.setAttribute(QStringLiteral("b"), d.color.blue());
    color.setAttribute(QStringLiteral("g"), d.color.green());
    root.appendChild(color);

    QDomElement margin = document.createElement(QStringLiteral("Margin"));
    margin.setAttribute(QStringLiteral("left"), d.leftMargin);
    margin.setAttribute(QStringLiteral("right"), d.rightMargin);
    margin.setAttribute(QStringLiteral("top"), d.topMargin);
    margin.setAttribute(QStringLiteral("bottom"), d.bottomMargin);
    root.appendChild(margin);

    QDomElement page = document.createElement(QStringLiteral("Page"));
    // Stored counting from 0 while the record counts from 1: a first page number of 1 is written
    // as 0, and ReadHeaderFooterXml adds the 1 back.
    page.setAttribute(QStringLiteral("offset"), d.pageOffset - 1);
    root.appendChild(page);

    static const char* const kBoxNames[3] = {"Left", "Center", "Right"};
    for (int group = 0; group < 2; ++group) {
        QDomElement section = document.createElement(group ? QStringLiteral("Footer") : QStringLiteral("Header"));
        for (int i = 0; i < 3; ++i) {
            QDomElement box = document.createElement(QLatin1String(kBoxNames[i]));
            // Maps to the numbering of GetText: group 1 with i 1 is 4, the footer centre.
            WriteBoxTextXml(d.GetText(group * 3 + i), pageIndex, document, box);
            section.appendChild(box);
        }
        root.appendChild(section);
    }
    // Appends, leaving earlier content of the buffer in place. simplified() turns the line breaks
    // and indentation of the DOM output into single spaces, which gives the one-line form.
    buffer += document.toString(1).simplified().toUtf8();
}

// ---- reading -----------------------------------------------------------------------------------

void ReadBatesElement(const QDomElement& element, QString& text) {
    if (element.tagName() != QLatin1String("Bates"))
        return;
    // The attributes are passed on as strings, without a conversion to numbers, and pageindex is
    // not read. The brackets are added here because MakeBatesMacro leaves them out.
    text += QStringLiteral("<<") +
            MakeBatesMacro(element.attribute(QStringLiteral("ndigits")), element.attribute(QStringLiteral("start")),
                           element.attribute(QStringLiteral("prefix")), element.attribute(QStringLiteral("suffix"))) +
            QStringLiteral(">>");
}

// Rebuilds the macro by repeating the lower-case first letter of each component's tag as often as
// its format says: Day 2, ".", Month 2 gives "<<dd.mm>>".
void ReadDateElement(const QDomElement& element, QString& text) {
    if (element.tagName() != QLatin1String("Date") || !element.hasChildNodes())
        return;
    QString macro;
    for (QDomNode n = element.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement()) {
            const QString tag = n.toElement().tagName();
            if (tag == QLatin1String("Day") || tag == QLatin1String("Month") || tag == QLatin1String("Year")) {
                // A missing or non-numeric format converts to 0, and the component then adds
                // nothing, the same as one written for an absent letter.
                const int format = n.toElement().attribute(QStringLiteral("format")).toInt();
                macro += QString(qBound(0, format, 4), tag.at(0).toLower());  // "yyyy" is the longest form
            }
        } else if (n.isText()) {
            // Text that is not exactly one of the three separators, white space included, is left
            // out of the macro.
            const QString t = n.toText().data();
            if (t == QLatin1String("/") || t == QLatin1String(".") || t == QLatin1String("-"))
                macro += t;
        }
    }
    text += QStringLiteral("<<") + macro + QStringLiteral(">>");
}

void ReadBoxTexts(headers_and_footers& record, const QDomElement& element, bool footer) {
    for (QDomElement box = element.firstChildElement(); !box.isNull(); box = box.nextSiblingElement()) {
        const QString tag = box.tagName();
        const int index = tag == QLatin1String("Left") ? 0 : tag == QLatin1String("Center") ? 1
                                                           : tag == QLatin1String("Right")  ? 2
                                                                                            : -1;
        if (index < 0)
            continue;
        // A reference into the record, so the pieces go straight to the box in document order; a
        // record used before needs its texts cleared first, or they end up doubled.
        QString& text = record.GetText(index + (footer ? 3 : 0));
        for (QDomNode n = box.firstChild(); !n.isNull(); n = n.nextSibling()) {
            if (n.isElement() && n.toElement().tagName() == QLatin1String("Bates"))
                ReadBatesElement(n.toElement(), text);
            else if (n.isElement() && n.toElement().tagName() == QLatin1String("Date"))
                ReadDateElement(n.toElement(), text);
            else if (n.isText())
                text += n.toText().data();
        }
    }
}

// Changes the caller's record in place and also returns a copy of it. Sections absent from the
// document keep their given values, apart from the page offset.
headers_and_footers ReadHeaderFooterXml(headers_and_footers& record, const QString& xml) {
    // Streams may hold several documents one after another: only the first root counts.
    QString text = xml;
    const QString end = QStringLiteral("</HeaderFooterSettings>");
    const int endAt = text.indexOf(end);
    if (endAt >= 0)
        text.truncate(endAt + end.size());
    QDomDocument document;
    document.setContent(text);
    // Stands unless a Page element follows. A Page with a missing or unreadable offset gives 1, as
    // toInt() returns 0 there.
    record.pageOffset = 0;
    const QDomElement root = document.documentElement();
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString tag = e.tagName();
        if (tag == QLatin1String("StructName")) {
            record.name = e.text();
        } else if (tag == QLatin1String("Font")) {
            const QString u = e.attribute(QStringLiteral("underline"));
            record.underline = u == QLatin1String("1") || u == QLatin1String("true");
            record.fontSize = e.attribute(QStringLiteral("size")).toDouble();
            record.fontFamily = e.attribute(QStringLiteral("name"));
        } else if (tag == QLatin1String("Color")) {
            record.color = QColor(e.attribute(QStringLiteral("r")).toInt(), e.attribute(QStringLiteral("g")).toInt(),
                                  e.attribute(QStringLiteral("b")).toInt(), 255);
        } else if (tag == QLatin1String("Margin")) {
            record.leftMargin = e.attribute(QStringLiteral("left")).toDouble();
            record.rightMargin = e.attribute(QStringLiteral("right")).toDouble();
            record.topMargin = e.attribute(QStringLiteral("top")).toDouble();
            record.bottomMargin = e.attribute(QStringLiteral("bottom")).toDouble();
        } else if (tag == QLatin1String("Page")) {
            record.pageOffset = e.attribute(QStringLiteral("offset")).toInt() + 1;
        } else if (tag == QLatin1String("Header")) {
            ReadBoxTexts(record, e, false);
        } else if (tag == QLatin1String("Footer")) {
            ReadBoxTexts(record, e, true);
        }
    }
    return record;
}
