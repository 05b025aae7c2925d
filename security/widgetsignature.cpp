/*
 * Holds the content and switches of a signature's appearance and draws them through one routine,
 * for the widget itself as well as for a painter handed in from elsewhere. Setters store a value
 * and usually schedule a repaint; paintEvent then clears the widget to white and calls
 * PaintSignature, which lays the image, the border and the text over one another in that order.
 * DrawText either lays out HTML (the custom text or the GOST layout) or takes the plain lines of
 * ComposeText and shrinks the font until they fit. PaintSignature ends the painter it gets, so a
 * caller has to finish its own drawing first.
 */
#include "security/widgetsignature.h"

#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

#include "engine_ext/fontmatching/fontmatching.h"

namespace {

const char kWidgetSignatureContext[] = "WidgetSignature";

QString tr(const char* text) {
    return QCoreApplication::translate(kWidgetSignatureContext, text);
}

// The smallest pixel size of the standard lines and of the name.
constexpr int kSmallestPixelSize = 5;

// A certificate date (Qt's text form) in the given format; as stored when it does not read.
QString FormatCertificateDate(const QString& text, const QString& format) {
    const QDateTime when = QDateTime::fromString(text, Qt::TextDate);
    return when.isValid() ? when.toString(format) : text;
}

}  // namespace

// The list is built on the first call and lives until the program ends, so the reference stays
// valid. Case matters in these patterns: MM is the month and mm the minutes.
const QStringList& SignatureDateFormats() {
    static const QStringList formats = {
        "M.d.yy",          "M.d.yy HH:mm",       "M.d.yyyy",         "M.d.yyyy HH:mm",    "MM.dd.yy",
        "MM.dd.yy HH:mm",  "MM.dd.yyyy",         "MM.dd.yyyy HH:mm", "MM.yy",             "MM.yy HH:mm",
        "d.M.yy",          "d.M.yy HH:mm",       "dd.MM.yy",         "dd.MM.yy HH:mm",    "dd.MM.yyyy",
        "dd.MM.yyyy HH:mm", "yy-MM-dd",          "yy-MM-dd HH:mm",   "yyyy-MM-dd",        "yyyy-MM-dd HH:mm",
        "d-MMMM",          "d-MMMM HH:mm",       "d-MMMM-yy",        "d-MMMM-yy HH:mm",   "d-MMMM-yyyy",
        "d-MMMM-yyyy HH:mm", "dd-MMMM-yy",       "dd-MMMM-yy HH:mm"};
    return formats;
}

// visible_ is separate from the widget's own visibility: with false the widget can still be on
// screen, but PaintSignature draws nothing into it.
WidgetSignature::WidgetSignature(QWidget* parent, const void* fonts, bool dark, bool visible)
    : QWidget(parent), fonts_(fonts), visible_(visible) {
    setObjectName(QStringLiteral("widgetSignature"));
    if (dark) {
        QPalette p = palette();
        p.setColor(QPalette::Base, Qt::darkGray);
        p.setColor(QPalette::Text, Qt::black);
        setPalette(p);
    }
}

// Each use defines a setter for one switch. update() only schedules a repaint, so a run of setter
// calls does not draw once per call.
#define WS_SETTER(Name, member)            \
    void WidgetSignature::Name(bool on) { \
        member = on;                       \
        update();                          \
    }
WS_SETTER(SetShowText, showText_)
WS_SETTER(SetShowImage, showImage_)
WS_SETTER(SetShowName, showName_)
WS_SETTER(SetShowEmail, showEmail_)
WS_SETTER(SetShowSignedBy, showSignedBy_)
WS_SETTER(SetShowDate, showDate_)
WS_SETTER(SetShowBorder, showBorder_)
WS_SETTER(SetRoundedBorder, roundedBorder_)
WS_SETTER(SetFitImage, fitImage_)
WS_SETTER(SetCustomTextMode, customMode_)
WS_SETTER(SetGostMode, gostMode_)
#undef WS_SETTER

void WidgetSignature::SetShowReason(bool on) {
    showReason_ = on;
    // ComposeText tests the reason line itself and not showReason_, so clearing the line is what
    // hides it. After switching on again, SetReasonText has to supply the text anew.
    if (!on)
        reasonLine_.clear();
    update();
}

// An invalid colour is allowed and makes the border black when it is drawn.
void WidgetSignature::SetBorderColor(const QColor& color) {
    borderColor_ = color;
    update();
}

void WidgetSignature::SetCustomText(const QString& html) {
    customText_ = html;
    update();
}

void WidgetSignature::SetReasonText(const QString& line) {
    reasonLine_ = line;
    update();
}

void WidgetSignature::SetDateText(const QString& line) {
    dateLine_ = line;
    update();
}

// The format shapes only the validity dates in the GOST text. The date line comes ready-made from
// SetDateText and is not formatted again here.
void WidgetSignature::SetDateFormat(const QString& format) {
    dateFormat_ = format;
    update();
}

// An empty name selects Qt's default font. The size of the resulting font does not matter, because
// DrawText sets a pixel size of its own before drawing.
void WidgetSignature::SetTextFont(const QString& pdfFontName, const QColor& color) {
    fontName_ = pdfFontName;
    textColor_ = color;
    textFont_ = pdfFontName.isEmpty() ? QFont() : FontFromPdfFontName(pdfFontName);
}

bool WidgetSignature::LoadImage(const QString& path) {
    QImageReader reader(path);
    // An image beyond Qt's allocation limit reads as null: it counts as missing.
    image_ = reader.read();
    // A failed load also replaces the earlier image by a null one, and a successful load switches
    // the image on even if it had been off.
    showImage_ = !image_.isNull();
    update();
    return showImage_;
}

void WidgetSignature::SetCertificateInfo(const QString& name, const QString& signedBy, const QString& email,
                                         const QString& serial, const QString& organization, const QString& orgUnit,
                                         const QString& validFrom, const QString& validTo) {
    // The name, serial number and validity dates are kept without labels, since BuildGostText puts
    // its own in front of them.
    name_ = name;
    signedByLine_ = tr("Digitally signed by") + QStringLiteral(": ") + signedBy;
    emailLine_ = tr("Email") + QStringLiteral(": ") + email;
    serial_ = serial;
    organization_ = organization;
    orgUnit_ = orgUnit;
    validFrom_ = validFrom;
    validTo_ = validTo;
    update();
}

// The order is fixed: signed by, reason, e-mail, date. The signer's name is left out because
// DrawText gives it a box and a font size of its own.
QString WidgetSignature::ComposeText() const {
    if (customMode_)
        return customText_;
    QString text;
    if (showSignedBy_)
        text += signedByLine_ + QLatin1Char('\n');
    if (!reasonLine_.isEmpty())
        text += reasonLine_ + QLatin1Char('\n');
    if (showEmail_ && !emailLine_.isEmpty())
        text += emailLine_ + QLatin1Char('\n');
    if (showDate_)
        text += dateLine_ + QLatin1Char('\n');
    return text;
}

// Builds the layout in a temporary document sized after the widget, not after the rectangle being
// painted, and returns it as HTML. Placeholders go in as plain text, so the HTML export escapes
// their angle brackets.
QString WidgetSignature::BuildGostText(bool withValues) const {
    QTextDocument document;
    document.setPageSize(size());
    QTextCursor cursor(&document);
    const QColor colour(61, 51, 179);
    // Font sizes follow the widget's width, with 220 pixels at scale 1 as the unit: 440 pixels
    // give a = 2 and a 20 pt heading, 110 pixels give a = 0.5 and a 4 pt body. A zero or negative
    // scale counts as 1, which avoids dividing by zero.
    const double a = width() / 220.0 / (scale_ > 0 ? scale_ : 1.0);
    // Sizes stay at 1 pt or more: a small field would otherwise shrink them to nothing.
    auto points = [](double size) { return std::max(1.0, size); };

    QTextCharFormat heading;
    heading.setFont(font());
    heading.setFontPointSize(points(a * 10));
    heading.setFontWeight(75);
    heading.setForeground(colour);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.setBlockFormat(centred);
    cursor.setCharFormat(heading);
    cursor.insertText(QString::fromUtf8("ДОКУМЕНТ ПОДПИСАН"));
    cursor.insertBlock(centred, heading);
    cursor.insertText(QString::fromUtf8("ЭЛЕКТРОННОЙ ПОДПИСЬЮ"));
    // Remembered for the filler lines at the end. Everything inserted from here on comes after
    // this position, so it stays correct.
    const int headingEnd = cursor.position();

    QTextBlockFormat banner;
    banner.setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QTextCharFormat inverse;
    inverse.setFont(font());
    inverse.setFontPointSize(points(a * 8));
    inverse.setFontWeight(50);
    inverse.setBackground(colour);
    inverse.setForeground(Qt::white);
    cursor.insertBlock(banner, inverse);
    cursor.insertText(QString::fromUtf8("      СВЕДЕНИЯ О СЕРТИФИКАТЕ ЭП     "));

    QTextCharFormat body;
    body.setFont(font());
    body.setForeground(colour);
    body.clearBackground();
    body.setFontPointSize(points(a * 8));
    body.setFontWeight(50);
    QTextBlockFormat left;
    left.setAlignment(Qt::AlignLeft);
    left.setLeftMargin(5);
    // Two blocks are opened in a row: the first stays empty as a gap below the banner, the second
    // takes the certificate line.
    cursor.insertBlock(left, body);
    cursor.insertBlock(left, body);

    const QString certificate = QString::fromUtf8("Сертификат: ") +
                                (withValues ? serial_ : QStringLiteral(" <<serial_number>>"));
    const QString sample = QString::fromUtf8("Сертификат: ") + QString(40, QLatin1Char('F'));
    // The size is measured on whichever text has more characters, so a short serial number or the
    // placeholder gets the same size as a 40-digit one.
    const QString measured = certificate.size() > sample.size() ? certificate : sample;
    double size = points(a * 8);
    QFont f = body.font();
    f.setPointSizeF(size);
    const double first = QFontMetricsF(f).horizontalAdvance(measured);
    do {
        size -= 0.5;
        if (size < 1) {
            size = 1;
            break;
        }
        f.setPointSizeF(size);
    } while (QFontMetricsF(f).horizontalAdvance(measured) + 10 > first);
    QTextCharFormat certificateFormat = body;
    certificateFormat.setFontPointSize(size);
    cursor.insertText(certificate, certificateFormat);
    cursor.insertBlock(left, body);
    cursor.insertText(QString::fromUtf8("Владелец: ") + (withValues ? name_ : QStringLiteral(" <<name>>")), body);
    cursor.insertBlock(left, body);
    cursor.insertText(QString::fromUtf8("Действителен с: ") +
                          (withValues ? FormatCertificateDate(validFrom_, dateFormat_) + QString::fromUtf8(" по: ") +
                                            FormatCertificateDate(validTo_, dateFormat_)
                                      : QString::fromUtf8(" <<from>> по: <<to>>")),
                      body);

    document.adjustSize();
    QTextBlockFormat spacer;
    spacer.setAlignment(Qt::AlignVCenter);
    spacer.setLineHeight(10, QTextBlockFormat::FixedHeight);
    // Empty lines between the heading and the certificate block fill the field's height.
    for (int guard = 0; guard < 1000 && document.size().height() + 18 < height(); ++guard) {
        QTextCursor at(&document);
        at.setPosition(headingEnd);
        at.insertBlock(spacer);
        document.adjustSize();
    }
    return document.toHtml();
}

void WidgetSignature::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), Qt::white);
    // Nothing may be drawn after this call, because it ends the painter.
    PaintSignature(painter, rect());
}

void WidgetSignature::PaintSignature(QPainter& painter, const QRect& r) {
    if (!visible_) {
        // The painter is ended on this path too, so callers can rely on it whether or not anything
        // was drawn.
        painter.end();
        return;
    }
    if (showImage_ && !image_.isNull()) {
        painter.save();
        // The clip keeps the image's corners from sticking out past the rounded border. The
        // restore below removes it before the border is drawn.
        if (showBorder_ && roundedBorder_) {
            QPainterPath clip;
            clip.addRoundedRect(r, 5, 5, Qt::AbsoluteSize);
            painter.setClipPath(clip);
        }
        // The rectangle's shorter side decides the scale and the image keeps its proportions,
        // placed at the top left: a 50 x 50 image in a 200 x 100 rectangle is drawn 100 x 100. A
        // square rectangle takes the second branch. A non-null image has no zero side, so the
        // divisions hold.
        if (fitImage_) {
            QRect box = r;
            if (r.width() > r.height())
                box.setWidth(int(double(r.height()) / image_.height() * image_.width()));
            else
                box.setHeight(int(double(r.width()) / image_.width() * image_.height()));
            painter.drawImage(box, image_);
        } else {
            // Without fitting, the image is centred along an axis where it is smaller than the
            // rectangle. Along an axis where it is larger it starts at 0, so its left or top part
            // shows.
            const int x = r.width() > image_.width() ? (r.width() - image_.width()) / 2 : 0;
            const int y = r.height() > image_.height() ? (r.height() - image_.height()) / 2 : 0;
            painter.drawImage(QPoint(x, y), image_);
        }
        painter.restore();
    }
    if (showBorder_) {
        // The pen is centred on the path, so the path is moved in by 3 / 2 = 1 pixel to bring most
        // of the stroke inside the rectangle.
        const int inset = borderWidth_ / 2;
        const QRect box = r.adjusted(inset, inset, -inset, -inset);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(borderColor_.isValid() ? borderColor_ : QColor(Qt::black), 3, Qt::SolidLine, Qt::SquareCap,
                            Qt::BevelJoin));
        painter.setBrush(Qt::NoBrush);
        QPainterPath path;
        if (roundedBorder_)
            path.addRoundedRect(box, 5, 5, Qt::AbsoluteSize);
        else
            path.addRect(box);
        painter.drawPath(path);
    }
    if (showText_)
        DrawText(painter, r);
    painter.end();
}

void WidgetSignature::DrawText(QPainter& painter, const QRect& r) {
    if (customMode_) {
        QTextDocument document;
        document.setDocumentMargin(4);
        // The GOST switch counts only while custom text mode is on, and then takes precedence over
        // the stored custom text.
        document.setHtml(gostMode_ ? BuildGostText(true) : customText_);
        document.adjustSize();
        // adjustSize picks a width of its own; setting it to the rectangle's width afterwards
        // makes lines wrap and centre across the whole field.
        document.setTextWidth(r.width());
        painter.save();
        painter.translate(r.topLeft());
        document.drawContents(&painter);
        painter.restore();
        return;
    }
    const QString lines = ComposeText();
    painter.setPen(textColor_.isValid() ? textColor_ : QColor(Qt::black));
    const int flags = Qt::TextWordWrap | Qt::AlignCenter;
    const bool landscape = r.width() > r.height();
    QRect box = r;
    // The lines take the right half of a wide field or the lower half of a tall one, leaving the
    // rest to the name. For 200 x 100 the box starts at x = 98, for 100 x 200 at y = 98.
    if (landscape) {
        box.setLeft(int(std::lround(r.width() * 0.5 - 2)));
        box.setTop(5);
    } else {
        box.setLeft(5);
        box.setTop(int(std::lround(r.height() * 0.5 - 2)));
    }
    QFont font = textFont_;
    int size = 50;
    font.setPixelSize(size);
    painter.setFont(font);
    // Tries sizes from 50 downwards until the wrapped text fits. The width is tested too, as a
    // word that cannot be broken may stick out of the box. The last decrement leads to 5, which is
    // used whether it fits or not.
    while (size >= kSmallestPixelSize + 1) {
        const QRect needed = painter.boundingRect(box, flags, lines);
        if (needed.width() <= box.width() && needed.height() <= box.height())
            break;
        font.setPixelSize(--size);
        painter.setFont(font);
    }
    lastLineSize_ = size;
    // Used when the lines or the name have the field to themselves: centres the box across the
    // full width, as its right edge is the field's. A box from 98 to 199 gets its centre at x =
    // 99; the vertical position stays.
    auto centred = [](QRect b) {
        b.moveCenter(QPoint(int(b.right() * 0.5), b.center().y()));
        return b;
    };
    if (!showName_) {
        painter.drawText(centred(box), flags, lines);
        return;
    }
    if (!showEmail_ && !showSignedBy_ && !showDate_) {
        // The name alone: its longest word must fit the box's width.
        QString longest;
        for (const QString& word : name_.split(QLatin1Char(' ')))
            if (word.size() > longest.size())
                longest = word;
        // Goes on from the size reached above and only ever shrinks. Wrapping breaks between
        // words, so the longest one, by character count, decides the width needed.
        while (size > kSmallestPixelSize && QFontMetrics(font).horizontalAdvance(longest) > box.width()) {
            font.setPixelSize(--size);
            painter.setFont(font);
        }
        lastLineSize_ = size;
        painter.drawText(centred(box), flags, name_);
        return;
    }
    painter.drawText(box, flags, lines);
    // The name gets the part of the field that the lines leave free: with the lines starting at x
    // = 98 in a field 200 wide, its box is 102 wide.
    QRect nameBox = r;
    if (landscape)
        nameBox.setWidth(r.width() - box.left());
    else
        nameBox.setHeight(r.height() - box.top());
    // The name may be up to 5 pixels larger than the lines, so lines at 12 make it start at 17. It
    // shrinks on its own, with 5 pixels of width kept free, down to the same smallest size.
    int nameSize = size + 5;
    font.setPixelSize(nameSize);
    painter.setFont(font);
    while (nameSize > kSmallestPixelSize) {
        const QRect needed = painter.boundingRect(nameBox, flags, name_);
        if (needed.width() <= nameBox.width() - 5 && needed.height() <= nameBox.height())
            break;
        font.setPixelSize(--nameSize);
        painter.setFont(font);
    }
    painter.drawText(nameBox, flags, name_);
}
