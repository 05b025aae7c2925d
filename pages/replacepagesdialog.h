#pragma once

#include <QDialog>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

#include "pages/decorations/previewupdater.h"
#include "tabs/qtabpage.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class PageRangeWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QGroupBox;
class WaitingSpinnerWidget;

// The previews of the Replace Pages dialog: one page of a private copy of the open document, or
// of a source file, drawn in the background.
class ReplacePagesPreviewUpdater : public PreviewUpdater {
    Q_OBJECT
public:
    explicit ReplacePagesPreviewUpdater(QPDFDocument* document) : PreviewUpdater(document, 2) {}
    explicit ReplacePagesPreviewUpdater(const QString& file) : PreviewUpdater(file, 2) {}

public slots:
    // Draws the page the dialog's page box names (1-based).
    void UpdateReplacePagesPreview(int pageNumberSpinBoxValue, bool force = false) {
        StartRender(pageNumberSpinBoxValue - 1, force);
    }
};

// Replaces a run of pages of the open document by pages of another PDF file, chosen on disk or
// among the other open documents. The dialog changes nothing; its caller does the replacement.
class ReplacePagesDialog : public QDialog {
    Q_OBJECT
public:
    // current: the current page index (-1 for none); selection: selected page indices. With a
    // document the left preview shows the pages to replace.
    ReplacePagesDialog(QWidget* parent,
                       int pageCount,
                       const QStringList& openPaths,
                       int current,
                       const QList<int>& selection,
                       QPDFDocument* document = nullptr);
    ~ReplacePagesDialog() override;

    // 0-based pages from "Pages from" to "to".
    QList<int> GetPagesToReplace() const;
    // 1-based source pages as the range widget gives them ("2-4,7").
    QString GetReplacementRange() const;
    QString GetSourceFile() const;
    // "Import bookmarks": the source's bookmarks of the new pages come along.
    bool IsImportBookmarks() const;

    // The run of consecutive selected pages around current, as 1-based first and last numbers;
    // the whole document when there is no current page.
    static QPair<int, int> FindSelectedRun(int current, QList<int> selection, int pageCount);

    // Runs the dialog for the tab's document; true with the request when it was accepted.
    static bool Ask(QWidget* parent,
                    QPDFDocument* document,
                    const QStringList& openPaths,
                    int currentPage,
                    ReplacePagesRequest& request);

    QLineEdit* FileField() const { return lineEdit_fileName_; }
    PageRangeWidget* RangeWidget() const { return rangeWidget_; }
    QDialogButtonBox* ButtonBox() const { return buttonBox_; }
    QCheckBox* ImportBookmarksBox() const { return checkBox_importBookmarks_; }
    // The two previews: which page of the run and which new page they show (1-based), their
    // counts and pictures.
    QSpinBox* ReplacedPreviewPage() const { return spinBox_pagesToReplaceCurPage_; }
    QSpinBox* NewPreviewPage() const { return spinBox_newPagesCurPage_; }
    QGroupBox* NewPreviewGroup() const { return groupBox_newPagesPreview_; }
    QImage ReplacedPreviewImage() const;
    QImage NewPreviewImage() const;
    // 0-based page of the document and of the source that the previews are to show.
    int ReplacedPreviewIndex() const;
    int NewPreviewIndex() const;
    // 0-based page whose picture a preview shows now (-1: none yet).
    int ReplacedPreviewShownIndex() const { return shown_[Left]; }
    int NewPreviewShownIndex() const { return shown_[Right]; }
    WaitingSpinnerWidget* ReplacedPreviewSpinner() const { return spinner_[Left]; }
    WaitingSpinnerWidget* NewPreviewSpinner() const { return spinner_[Right]; }

private slots:
    void UpdateRangeCount();
    void UseSelectionToggled();
    void SourceKindChanged();
    void Browse();
    void LoadSource(const QString& path);
    void ReplacementRangeChanged();

private:
    enum Side { Left = 0, Right = 1 };
    // The page a side is to show, in the document (left) or the source (right); -1 for none.
    int PreviewPageIndex(Side side) const;
    // The update protocol of the previews: a change is drawn after the updater's delay, a page
    // asked for while another draws is caught up after it.
    void SchedulePreview(Side side);
    void UpdatePreview(Side side, bool force);
    void RenderFinished(Side side, const QImage& image, int delay, int page);
    void UpdateAfterDelay(Side side);
    void ShowImage(Side side, const QImage& image);
    // The right updater over the source file, with its page drawn.
    void SetSourceDocument(std::unique_ptr<ReplacePagesPreviewUpdater> updater);

    QSpinBox* spinBox_pagesFrom_ = nullptr;
    QSpinBox* spinBox_pagesTo_ = nullptr;
    QLabel* label_pagesToReplaceTotalPages_ = nullptr;
    QCheckBox* checkBox_selectedPagesInNavBar_ = nullptr;
    QRadioButton* radioButton_file_ = nullptr;
    QLineEdit* lineEdit_fileName_ = nullptr;
    QPushButton* pushButton_browse_ = nullptr;
    QRadioButton* radioButton_openDocument_ = nullptr;
    QComboBox* comboBox_openDocument_ = nullptr;
    PageRangeWidget* rangeWidget_ = nullptr;
    QLabel* label_newPagesTotalPages_ = nullptr;
    QDialogButtonBox* buttonBox_ = nullptr;
    QCheckBox* checkBox_importBookmarks_ = nullptr;
    QGroupBox* groupBox_newPagesPreview_ = nullptr;
    QSpinBox* spinBox_pagesToReplaceCurPage_ = nullptr;
    QSpinBox* spinBox_newPagesCurPage_ = nullptr;
    QLabel* pagesToReplacePreview_ = nullptr;
    QLabel* newPagesPreview_ = nullptr;
    QPDFDocument* document_ = nullptr;
    std::unique_ptr<ReplacePagesPreviewUpdater> updater_[2];
    WaitingSpinnerWidget* spinner_[2] = {nullptr, nullptr};
    int shown_[2] = {-1, -1};
    // 0-based source pages chosen in the range widget.
    QList<int> replacement_;
    QPair<int, int> run_;
    // Pages of the loaded source; -1 for a source that needs a password, 0 for none.
    int sourcePages_ = 0;
};
