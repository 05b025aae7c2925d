// The list of files to combine into a new PDF file, to insert into the open document, or to
// decorate in a batch: files, their order and a page range for each.
#pragma once

#include <QDialog>
#include <QSet>
#include <QStringList>
#include <QTableWidgetItem>

#include <functional>

class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QSpinBox;
class QMenu;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QToolButton;

class CombineFilesDlg : public QDialog {
    Q_OBJECT
public:
    CombineFilesDlg(QWidget* parent, bool noDocument, bool insertMode, bool targetListMode);
    ~CombineFilesDlg() override;

    class SortableTableWidgetItem : public QTableWidgetItem {
    public:
        void SetValue(const QVariant& value);
        void SetTextValue(const QString& text);
        bool operator<(const QTableWidgetItem& other) const override;
    };

    void AddFile(const QString& path, bool pageCountKnown, int pageCount);
    void SetOpenFiles(const QStringList& paths, const QList<int>& pageCounts);
    void SetAddOpenFilesEnabled(bool enabled);
    int GetFileCount() const;
    QString GetFileAt(int row, QString& rangeText) const;
    // 0 before the current page, 1 after it, 2 before the first page, 3 after the last, 4 after
    // the page GetAfterPage names.
    int GetInsertPosition(bool& newDocument, bool& importBookmarks) const;
    // The page count of the document that receives the pages: the range of "After page".
    void SetPageCount(int count);
    // The page (1-based) typed for "After page".
    int GetAfterPage() const;
    bool IsBookmarkPerDocument() const;
    QString GetOutputPath() const;
    bool IsCloseFilesAfterNumeration() const;
    // Combines the listed inputs into the output file; false, with a message, when nothing was
    // written: an input that cannot be taken whole (missing, not opening, a range past its last
    // page) is named with the reason and stops the combine before anything is written.
    bool CombineToNewFile();
    // Shows why listed inputs cannot be taken whole, if any can't; true when every one can.
    bool CheckInputs();
    void AddFolder(const QString& folder);
    // Adds the files and folders of a drop (or of any list of paths), naming in one message
    // those that could not be listed.
    void AddPaths(const QStringList& paths);
    QTableWidget* Table() const { return tableWidget; }
    // Adds the chosen open documents (Add Open Files after its dialog), refusing those listed.
    void AddOpenFiles(const QStringList& chosen);
    // The Add Open Files dialog, replaceable so that tests answer it.
    using OpenFilesChooser = std::function<bool(QWidget* parent, const QStringList& openPaths,
                                                const QStringList& listedPaths, QStringList& chosen)>;
    static void SetOpenFilesChooser(OpenFilesChooser chooser);
    void ApplyColumnVisibility();

public slots:
    void cellDoubleClicked(int row, int column);
    void itemSelectionChanged();
    void pushButton_up();
    void pushButton_down();
    void pushButton_delete();
    void pushButton_pages();
    void pushButton_browse();
    void pushButton_add_files();
    void pushButton_add_folder();
    void buttonBox_save();
    void radioButton_new_file(bool);
    void on_pushButton_add_open_files_clicked();
    void keyPressEvent(QKeyEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // False when the file was not listed (no pages, unreadable, or a duplicate in the target
    // list mode).
    bool AddFileRow(const QString& path, const QString& suffix, bool pageCountKnown, int pageCount);
    QSet<QString> FindDuplicates(const QStringList& paths);
    void SwapRows(int a, int b);
    void ReportUnlisted();

    QPushButton* acceptButton_ = nullptr;
    QString importFolder_;
    QString outputFolder_;
    bool busy_ = false;
    bool noDocument_ = false;
    bool targetListMode_ = false;
    QStringList openPaths_;
    QList<int> openPageCounts_;
    QStringList unlisted_;
    QMenu* columnMenu_ = nullptr;
    QList<QAction*> columnActions_;

    QTableWidget* tableWidget = nullptr;
    QPushButton* pushButton_add_open_files = nullptr;
    QPushButton* pushButton_up_ = nullptr;
    QPushButton* pushButton_down_ = nullptr;
    QPushButton* pushButton_delete_ = nullptr;
    QPushButton* pushButton_pages_ = nullptr;
    QCheckBox* checkBox_closeFilesAfterNumeration = nullptr;
    QGroupBox* groupBox_2 = nullptr;
    QRadioButton* radioButton_new_file_ = nullptr;
    QRadioButton* radioButton_append = nullptr;
    QFrame* frame_new_doc = nullptr;
    QLineEdit* lineEdit_fileName = nullptr;
    QGroupBox* groupBox_position = nullptr;
    QRadioButton* radioButton_before_current = nullptr;
    QRadioButton* radioButton_after_current = nullptr;
    QRadioButton* radioButton_before_first = nullptr;
    QRadioButton* radioButton_after_last = nullptr;
    QRadioButton* radioButton_after_page = nullptr;
    QSpinBox* spinBox_after_page = nullptr;
    QCheckBox* checkBox_importBookmarks = nullptr;
    QCheckBox* checkBox_docStartBookmark = nullptr;
};
