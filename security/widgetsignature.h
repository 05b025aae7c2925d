// The visible face of a signature: the preview the signature dialog shows while the user
// designs it, and the drawing that the dialog paints once more into the field's appearance
// stream, so that the field shows what the preview showed.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>

class QPainter;

// The 28 date formats the dialog offers, in their order.
const QStringList& SignatureDateFormats();

class WidgetSignature : public QWidget {
    Q_OBJECT
public:
    // `fonts` is the font catalogue handed on to the appearance writer; `visible` false draws
    // nothing.
    WidgetSignature(QWidget* parent, const void* fonts, bool dark, bool visible);

    void SetShowText(bool on);
    void SetShowImage(bool on);
    void SetShowName(bool on);
    void SetShowEmail(bool on);
    void SetShowSignedBy(bool on);
    void SetShowDate(bool on);
    // Off also clears the reason line.
    void SetShowReason(bool on);
    void SetShowBorder(bool on);
    void SetRoundedBorder(bool on);
    void SetFitImage(bool on);
    void SetCustomTextMode(bool on);
    void SetGostMode(bool on);
    void SetBorderColor(const QColor& color);
    void SetCustomText(const QString& html);
    void SetReasonText(const QString& line);
    void SetDateText(const QString& line);
    void SetDateFormat(const QString& format);
    void SetScale(double scale) { scale_ = scale; }
    // The font of the field's default appearance (a PDF font name) and its colour.
    void SetTextFont(const QString& pdfFontName, const QColor& color);
    // Loads the image file; show image becomes the result. An image too large to load counts
    // as missing.
    bool LoadImage(const QString& path);
    // Name, signed-by name, e-mail, serial number, organisation, organisation unit, valid from,
    // valid to; the second and third become the signed-by and e-mail lines.
    void SetCertificateInfo(const QString& name, const QString& signedBy, const QString& email, const QString& serial,
                            const QString& organization, const QString& orgUnit, const QString& validFrom,
                            const QString& validTo);

    bool IsSignatureVisible() const { return visible_; }
    const void* Fonts() const { return fonts_; }
    // The standard lines, each ending with a line feed (the custom text in custom text mode).
    QString ComposeText() const;
    // The fixed GOST layout as HTML, with the certificate's values or with placeholders.
    QString BuildGostText(bool withValues) const;
    // Draws the appearance into r (origin 0, 0) and ends the painter.
    void PaintSignature(QPainter& painter, const QRect& r);
    // The pixel size the standard lines were last drawn in (0 before any).
    int LastLinePixelSize() const { return lastLineSize_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DrawText(QPainter& painter, const QRect& r);

    const void* fonts_ = nullptr;
    QString fontName_;
    QColor textColor_;
    QColor borderColor_;
    QFont textFont_;
    QString customText_;
    QString reasonLine_;
    QString dateLine_;
    QString name_, signedByLine_, emailLine_, serial_, organization_, orgUnit_, validFrom_, validTo_;
    int borderWidth_ = 3;
    QString dateFormat_ = QStringLiteral("dd.MM.yy");
    double scale_ = 1.0;
    bool visible_ = true;
    QImage image_;
    bool fitImage_ = false;
    bool customMode_ = false;
    bool showText_ = false;
    bool showImage_ = false;
    bool showName_ = false;
    bool showEmail_ = false;
    bool showSignedBy_ = false;
    bool showReason_ = false;
    bool showDate_ = false;
    bool showBorder_ = false;
    bool roundedBorder_ = false;
    bool gostMode_ = false;
    int lastLineSize_ = 0;
};
