// A push button whose face is one rendered page of a PDF file: a stamp of the stamp picker or
// an initials file of the initials picker. The helpers list stamp folders and read stamp files.
#pragma once

#include <QFileInfoList>
#include <QPixmap>
#include <QPushButton>
#include <QSizeF>

class QGridLayout;

class QStampButton : public QPushButton {
    Q_OBJECT
public:
    explicit QStampButton(QWidget* parent = nullptr);

    void SetFilePath(const QString& path) { filePath_ = path; }
    QString FilePath() const { return filePath_; }
    void SetName(const QString& name) { name_ = name; }
    QString Name() const { return name_; }
    void SetUserName(const QString& name) { userName_ = name; }
    void SetPageNumber(int page) { page_ = page; }
    // A stamp button hands on the stamp when clicked, faces or not; an initials button its file.
    void SetStampMode(bool on) { stampMode_ = on; }
    int PageNumber() const { return page_; }
    QPixmap FullPixmap() const { return full_; }
    QPixmap DisplayPixmap() const { return display_; }
    bool HasPreview() const { return hasPreview_; }

    // Stamp mode: the page at the given scale, its face at most 135 pixels on its longer side.
    void LoadStampPreview(double scale);
    // Initials mode: page 0 at scale 1, its face at most 100 pixels on its longer side; a face
    // already made for this file (by path and modification time) is reused.
    void LoadInitialsPreview();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void SetStampButton(const QString& fileName, const QString& valueName, int PageNo, const QPixmap& pixmap);
    void ReleasedInitialButton(const QString& fileName, const QPixmap& pixmap);

public slots:
    void Toggled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void SetFace(const QPixmap& face, int longest);

    QPixmap full_;
    QPixmap display_;
    bool hasPreview_ = false;
    bool stampMode_ = false;
    QString filePath_;
    QString name_;
    QString userName_;
    int page_ = 0;
};

// The files and sub-folders of a folder, without hidden entries, sorted by name ignoring case.
QFileInfoList StampFolderEntries(const QString& folder);
// The page count of a PDF file; -1 when it cannot be opened.
int StampFilePageCount(const QString& path);
// A page of a stamp file rendered at the scale, the scale lowered so that neither side passes
// maxSide pixels: a huge page costs no more than a small one. Empty when it cannot be read.
QImage RenderStampFace(const QString& path, double scale, int page, const QString& name, const QString& userName,
                       int maxSide);
// Adds a button to a grid five a row, `slot` counting the buttons laid out so far.
void AddFiveARow(QGridLayout* grid, QWidget* button, int& slot);
