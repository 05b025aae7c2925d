// The print dialog: printer, pages, one page per sheet, poster or several pages per sheet,
// scaling, grey, duplex, orientation, copies and named presets, with a live preview of each sheet.
#pragma once

#include <QDialog>
#include <QMap>

#include <memory>

#include "print/printerpreset.h"
#include "print/printingmode.h"

// Declares a dialog that keeps one settings record, the printer and the current printing mode
// together, and hands the result out as a print job. Private slots take user input from the
// controls, and helpers carry values between the controls and the record in both directions. The
// preview side keeps its own sheet position and a cache of sheets, so a change of settings
// concerns both the record and what is already drawn. The named presets are a list of the same
// record type, read and written by static functions that need no dialog.
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class PageRangeWidget;
class PrintPreview;
class QPDFDocument;

// The values are fixed explicitly, so a combo box index can be cast to a unit only while its
// entries keep this order.
enum class MeasureUnit { Points = 0, Inches = 1, Millimeters = 2 };
// A point is 1/72 inch, so 1 inch corresponds to 72 points or 25.4 millimetres.
double ConvertLength(double value, MeasureUnit from, MeasureUnit to);

class PrintDialog : public QDialog {
    Q_OBJECT
public:
    // The document is kept as a plain pointer, so it must stay alive while the dialog uses it. A
    // null page list means that no pages were preselected.
    PrintDialog(QWidget* parent, QPDFDocument* document, const QList<int>* pages = nullptr);
    ~PrintDialog() override;

    // Unlike the accessors below, this is not const, so callers need a modifiable dialog.
    PrintJob GetPrintJob();
    // The dialog keeps ownership. Fetch the pointer again after the mode may have been replaced,
    // since the old object dies with its unique_ptr.
    PrintingMode* Mode() const { return mode_.get(); }
    // Returns a shared owner, so the printer can outlive the dialog while a caller still holds it.
    std::shared_ptr<QPrinter> Printer() const { return printer_; }
    const PrinterPreset& Settings() const { return settings_; }
    // The reference follows the live list. Copy it before saving or deleting presets if a stable
    // snapshot is needed.
    const QList<PrinterPreset>& Presets() const { return presets_; }
    int CurrentSheet() const { return currentSheet_; }
    int SheetCount() const { return sheetCount_; }
    QString NavigationText() const;
    PrintPreview* Preview() const { return preview_; }
    PageRangeWidget* RangeWidget() const { return pageRange_; }
    // Saves the settings under a name, asking before an existing preset is replaced.
    void SavePresetAs(const QString& name);
    void ShowSheet(int i);
    void SetUnits(MeasureUnit unit);
    // The resolution the printer is given at Print: capped at 150 dpi when the document forbids
    // high-quality printing and the user has no full access.
    int EffectiveResolution() const;

    // Modal message for manual duplex between the two passes; true when the user went on.
    static bool AskForSecondSide(QWidget* parent);

    static void WritePresetList(const QList<PrinterPreset>& presets);
    static QList<PrinterPreset> LoadPresetList();

public slots:
    void print();

private slots:
    void PrinterChanged(int index);
    void comboBox_name(int index);
    void pushButton_save();
    void pushButton_del();
    void pushButton_size();
    void pushButton_poster();
    void pushButton_multiple();
    void ScalingChosen();
    void Refresh();
    void RefreshWithNavigation();
    void PagesPerSheetChanged(const QString& text);
    void UnitsChanged(int index);
    void ch_grayscale(bool on);
    void DuplexChanged();
    void comboBox_orientation(int index);
    void RangeOptionChanged();
    void spinBox_pages(int value);
    void ReversePagesCheckboxToggled(bool on);
    void pressedPageSetup();
    void pressedSystemProperties();
    void pushButtonAdvanced();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildForm();
    // Counterpart of ApplyPresetToControls: this one fills a record from the widgets. A new option
    // has to be handled in both directions, or it will be lost when a preset is saved or restored.
    void ReadControls(PrinterPreset& record);
    void ApplyPresetToControls(const PrinterPreset& record);
    void ApplySettings();
    void ClearPreviewCache();
    void UpdatePreview();
    void UpdateSheetNavigation();
    void ResetPresetChoice();
    void ApplyScalingState();
    void SetMode(const QString& mode);
    void ReplaceMode();
    void SavePreset(const QString& name, int index);
    void AddPresetEntry(const QString& name);
    void UpdatePageSizeLabel();
    // The two numbers form a grid: 2 by 3 puts 6 pages on a sheet.
    void SelectPagesPerSheet(int x, int y);
    void UpdateDuplexEntries(const QString& printerName);
    bool HighResolutionAllowed() const;
    void ApplyPrinterSettingsToMode();
    int FindPreset(const QString& name) const;

    QPDFDocument* document_ = nullptr;
    std::shared_ptr<QPrinter> printer_;
    std::unique_ptr<PrintingMode> mode_;
    PrinterPreset settings_;
    QList<PrinterPreset> presets_;
    // A cached sheet is only as current as the settings it was built with, so changes that affect
    // drawing call for ClearPreviewCache before the next display.
    QMap<int, PreviewSheet> previewCache_;
    bool updating_ = false;
    bool navigating_ = false;
    bool preselected_ = false;  // pages were handed in: they are the range
    MeasureUnit unit_ = MeasureUnit::Points;
    // Sheets and pages are counted apart: 10 pages at 4 per sheet need 3 sheets, while one poster
    // page can span several. Zero is also the starting value, so check the sheet count before
    // relying on it.
    int currentSheet_ = 0;
    int currentPage_ = 0;
    int sheetCount_ = 0;

    // The widget pointers start null and must not be used before the form is built. They are plain
    // pointers because Qt deletes child widgets with their parent.
    QComboBox* comboBox_name_ = nullptr;
    QPushButton* pushButton_del_ = nullptr;
    QPushButton* pushButton_save_ = nullptr;
    QComboBox* comboBox_what_ = nullptr;
    QLabel* label_page_size_ = nullptr;
    QSpinBox* spinBox_pages_ = nullptr;
    QLabel* label_of_ = nullptr;
    QSlider* pageSlider_ = nullptr;
    QComboBox* printerList_ = nullptr;
    PageRangeWidget* pageRange_ = nullptr;
    QSpinBox* spinBox_num_copies_ = nullptr;
    QCheckBox* checkBox_collate_ = nullptr;
    QPushButton* pushButton_size_ = nullptr;
    QPushButton* pushButton_poster_ = nullptr;
    QPushButton* pushButton_multiple_ = nullptr;
    QStackedWidget* stackedWidget_size_ = nullptr;
    QRadioButton* radioButton_fit_page_ = nullptr;
    QComboBox* cb_aspectRatio_ = nullptr;
    QRadioButton* radioButton_shrink_ = nullptr;
    QRadioButton* radioButton_actual_size_ = nullptr;
    QRadioButton* radioButton_scale_ = nullptr;
    QSpinBox* spinBox_scale_ = nullptr;
    QCheckBox* ch_center_ = nullptr;
    QSpinBox* spinBox_posterScale_ = nullptr;
    QDoubleSpinBox* spinBox_overlay_ = nullptr;
    // The poster and multiple-page panels each have a unit selector, but the dialog stores a
    // single unit, so the two have to be kept in step.
    QComboBox* comboBox_unitsPoster_ = nullptr;
    QCheckBox* checkBox_scaleCenter_ = nullptr;
    QComboBox* comboBox_pagePerSheet_ = nullptr;
    QSpinBox* spinBox_pagesX_ = nullptr;
    QSpinBox* spinBox_pagesY_ = nullptr;
    QComboBox* comboBox_orderMultiple_ = nullptr;
    QCheckBox* checkBox_centerMultiple_ = nullptr;
    QDoubleSpinBox* doubleSpinBox_spacing_ = nullptr;
    QComboBox* comboBox_unitsMultiple_ = nullptr;
    QCheckBox* ch_grayscale_ = nullptr;
    QCheckBox* checkBox_duplex_ = nullptr;
    QComboBox* comboBox_duplex_ = nullptr;
    QCheckBox* checkBox_reversePages_ = nullptr;
    QComboBox* comboBox_orientation_ = nullptr;
    PrintPreview* preview_ = nullptr;
};
