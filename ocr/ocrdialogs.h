// The OCR dialogs: the options of a run, its progress window and the question about a doubtful
// word.
#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

#include "app/fonts/sysfontlist.h"
#include "ocr/ocrrun.h"

class QCheckBox;
class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QToolButton;
class QExtCheckBox;
class QtFontComboBox;
class PageRangeWidget;
class QDialogButtonBox;
class QFrame;

class OCRDialog : public QDialog {
    Q_OBJECT
public:
    OCRDialog(QWidget* parent, int pageCount, int currentPage);
    void LoadSettings(const QList<sys_font_list_t>& fonts);
    void GetOptions(OcrOptions* options);
    sys_font_list_t GetFont() const;
    QStringList GetLanguages() const;
    void SaveSettings();
    QList<QExtCheckBox*> LanguageBoxes() const { return languageBoxes_; }
    QPushButton* OkButton() const;
    QPushButton* InstallButton() const { return installButton_; }
    QDoubleSpinBox* ConfidenceBox() const { return confidence_; }
    QtFontComboBox* FontBox() const { return fontCombo_; }
    QLabel* LanguageNote() const { return languageNote_; }
    void done(int result) override;

private slots:
    void scan();
    void ch_lang(bool);
    void pushButton_install_lang();
    void advanced_groupBox();

private:
    void BuildLanguageBoxes();

    QList<QExtCheckBox*> languageBoxes_;
    QtFontComboBox* fontCombo_ = nullptr;
    PageRangeWidget* pageRange_ = nullptr;
    QGridLayout* languageGrid_ = nullptr;
    QLabel* selected_ = nullptr;
    QLabel* languageNote_ = nullptr;
    QPushButton* installButton_ = nullptr;
    QRadioButton* searchable_ = nullptr;
    QRadioButton* editable_ = nullptr;
    QToolButton* advancedButton_ = nullptr;
    QFrame* advancedFrame_ = nullptr;
    QCheckBox* deskew_ = nullptr;
    QDoubleSpinBox* confidence_ = nullptr;
    QCheckBox* forceEditing_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};

// The answer codes of the word question.
class ManuallyTextOCRDlg : public QDialog {
    Q_OBJECT
public:
    explicit ManuallyTextOCRDlg(QWidget* parent = nullptr);
    void SetImage(const QImage& image);
    void SetText(const QString& text);
    QString GetText() const;
    int Result() const { return result_; }
    QLineEdit* TextEdit() const { return lineEdit_; }

private:
    QLabel* picture_ = nullptr;
    QLineEdit* lineEdit_ = nullptr;
    int result_;
};

// The progress window of a run; owns the run and closes itself when it is over.
class OCRExe : public QDialog {
    Q_OBJECT
public:
    explicit OCRExe(QWidget* parent);
    ~OCRExe() override;
    // Takes the target; false when no engine starts.
    bool InitEngine(const QString& fileName, OcrTarget* target, const OcrOptions& options,
                    const OcrEngineFactory& factory = {});
    void CancelWorker();
    OcrRun* Run() const { return run_; }
    QProgressBar* Bar() const { return bar_; }
    // The answer to a word (the mapping of the question's result codes); public for tests.
    static OcrAnswer AnswerFor(int resultCode, const QString& text, bool confirmStop);
    // Where the stop question goes in tests (true: stop); unset shows the box.
    static void SetStopQuestionForTesting(std::function<bool()> ask);

signals:
    void OCRFinished();

public slots:
    void Start();
    void PushButtonCancel();
    void Finish();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    OcrAnswer Ask(const QString& text, const QImage& image);
    static bool ConfirmStop(QWidget* parent);

    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
    OcrRun* run_ = nullptr;
    std::unique_ptr<OcrTarget> target_;
    bool started_ = false;
    bool done_ = false;
};
