// Recognition language packs: the table of language codes and names, and the dialog that
// downloads packs from the configured pack server and unpacks them into the language data folder.
#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

class QDialogButtonBox;
class QExtCheckBox;
class QGridLayout;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;
class QPushButton;
class QTemporaryFile;

// Engine language codes with their English names, in the order the dialogs list them.
QList<QPair<QString, QString>> OcrLanguageTable();

// Unpacks one language pack (a zip archive) into the folder, all of it or nothing: entries that
// are links, absolute, hold ".." or a separator are refused, as is an archive whose files add up
// to more than maxUnpackedBytes or that holds no file. Directory entries are skipped. Each file is
// written through a save file and all of them are put in place only when every one was written.
// On failure, error says why and the folder is as it was.
bool UnpackLanguagePack(const QString& zipPath, const QString& folder, qint64 maxUnpackedBytes,
                        QString* error, QStringList* written = nullptr);

// "Install languages": the languages that are not installed yet are offered; the chosen ones are
// downloaded over HTTPS from the pack server of the setting "tesseract_lang_server" and
// unpacked, one after another. The dialog is accepted when every chosen language was handled (or
// after a Cancel once the pack under way is in), so that the caller rebuilds its language list;
// it is rejected on a failed request. The OCR dialog and the preferences' OCR page open it through
// RunLanguageInstaller.
class InstalllanguagesDlg : public QDialog {
    Q_OBJECT
public:
    // dataPath: the language data folder; empty for TesseractDataPath().
    explicit InstalllanguagesDlg(QWidget* parent = nullptr, const QString& dataPath = QString());
    ~InstalllanguagesDlg() override;

    // The server address from the setting, or an empty URL when none (or no https address) is set.
    static QUrl ServerFromSettings();
    // The list resource asked first; its body is the address template of the packs ("???" for
    // the code).
    static QUrl ListUrl(const QUrl& server);
    // A pack address from the template, or an empty URL when it is not an https address on the
    // server's host and port.
    static QUrl PackUrl(const QString& urlTemplate, const QString& code, const QUrl& server);

    QList<QExtCheckBox*> LanguageBoxes() const { return boxes_; }
    QPushButton* InstallButton() const { return installButton_; }
    QString DataPath() const { return dataPath_; }
    // Bounds of a pack download and of the files unpacked from one pack.
    void SetLimits(qint64 maxPackBytes, qint64 maxUnpackedBytes);

public slots:
    void install();
    void cancel();

protected:
    // Shows a failure; tests replace it.
    virtual void ReportError(const QString& text);

private slots:
    void ch_lang(bool);
    void Read_All_Lang_Finished();
    void replyFinished(QNetworkReply* reply);
    void progressChanged(qint64 bytesReceived, qint64 bytesTotal);
    void packDataArrived();

private:
    void BuildLanguageList();
    void DownloadNext();
    bool UnpackLanguageFile(const QString& zipPath);
    void Fail(const QString& text);

    QPushButton* installButton_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* label_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QString dataPath_;
    QList<QExtCheckBox*> boxes_;
    QUrl server_;
    QString urlTemplate_;
    QNetworkAccessManager* network_ = nullptr;
    QPointer<QNetworkReply> listReply_;
    QPointer<QNetworkReply> packReply_;
    QTemporaryFile* packFile_ = nullptr;
    bool packTooLarge_ = false;
    bool packWriteFailed_ = false;
    int nextIndex_ = 0;
    QString currentCode_;
    bool busy_ = false;
    bool cancelRequested_ = false;
    qint64 maxPackBytes_ = qint64(512) << 20;
    qint64 maxUnpackedBytes_ = qint64(1) << 30;
};

// Opens "Install languages" over parent and returns true when it was accepted (the caller then
// rebuilds its language list). With the system's language folder, which the package manager fills,
// it says which package to install instead and returns false.
bool RunLanguageInstaller(QWidget* parent);
