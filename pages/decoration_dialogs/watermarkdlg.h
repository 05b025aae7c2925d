// The watermark and background dialogs: a text, a colour or a page of a file, placed on the
// chosen pages turned, scaled, aligned and faded as set.
#pragma once

#include <QDialog>
#include <QList>

#include "model/watermarkoptions.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPDFDocument;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;
class QVBoxLayout;
class QCustomPlainTextEdit;
class QtColorComboBox;
class QtFontComboBox;
class PreviewPane;
class DecorationPresets;

// Whether a decoration source file can be used: the message to show, empty when it can. A file
// that is neither an image nor a PDF with pages, or an image declared larger than 50 megapixels,
// is refused before it is decoded.
QString CheckDecorationSourceFile(const QString& path);

class DecorationDialogBase : public QDialog {
    Q_OBJECT
public:
    DecorationDialogBase(QWidget* parent, QPDFDocument* document, bool watermark);
    QList<int> GetPages() const;
    // Shows the distances in 0 points, 1 inches or 2 millimetres.
    void SetUnit(int unit);
    bool IsFromFile() const;
    void accept() override;

protected:
    void ReadShared(DecorationOptionsBase& options) const;
    void ShowShared(const DecorationOptionsBase& options);
    void UpdateOk();
    void Browse();
    void ChoosePageRange();
    // Runs the appearance options over the flags; keep print position belongs to watermarks.
    void ChooseAppearance();

    QPDFDocument* document_;
    QVBoxLayout* layout_;
    QRadioButton* fromFile_;
    QLineEdit* filePath_;
    QSpinBox* filePage_;
    QSpinBox* rotation_;
    QSpinBox* opacity_;
    QSpinBox* scale_;
    QCheckBox* relative_;
    QComboBox* vertical_;
    QComboBox* horizontal_;
    QDoubleSpinBox* verticalDistance_;
    QDoubleSpinBox* horizontalDistance_;
    QComboBox* location_;
    QComboBox* units_;
    int unit_ = 0;
    QPushButton* ok_ = nullptr;
    int pageCount_;
    QList<int> pages_;
    bool pagesChosen_ = false;
    // The appearance flags: shown when printing, shown on screen, keep print position.
    bool showPrint_ = true;
    bool showScreen_ = true;
    bool keepPrintPosition_ = false;
    bool watermark_;
    int rangeSubset_ = 0, rangeOption_ = 1;
    QString rangeText_;
    // Called by UpdateOk: whether the source other than a file is ready.
    virtual bool OwnSourceReady() const = 0;
    void FinishLayout(QWidget* ownSource);
    PreviewPane* preview_ = nullptr;
    DecorationPresets* presets_ = nullptr;

public:
    PreviewPane* Preview() const { return preview_; }
    DecorationPresets* Presets() const { return presets_; }
};

class WatermarkDlg : public DecorationDialogBase {
    Q_OBJECT
public:
    WatermarkDlg(QWidget* parent, QPDFDocument* document);
    WatermarkOptions GetOptions() const;
    void SetText(const QString& text);

private:
    bool OwnSourceReady() const override;
    QCustomPlainTextEdit* text_;
    QtFontComboBox* font_;
    QDoubleSpinBox* fontSize_;
    QtColorComboBox* colour_;
    QToolButton* underline_;
    QRadioButton* fromText_ = nullptr;
    WatermarkOptions lastPreviewed_;
};

class BackgroundDlg : public DecorationDialogBase {
    Q_OBJECT
public:
    BackgroundDlg(QWidget* parent, QPDFDocument* document);
    BackgroundOptions GetOptions() const;

private:
    bool OwnSourceReady() const override { return true; }
    QtColorComboBox* colour_;
    QRadioButton* fromColour_ = nullptr;
    BackgroundOptions lastPreviewed_;
};
