#pragma once

#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// What a reply of the update service says.
struct UpdateReply {
    enum Kind {
        Failed,     // no connection, an HTTP error or a body that is not two fields
        UpToDate,   // the first field is not a number above this build
        NewerBuild  // the first field is a build number above this build
    };
    Kind kind = Failed;
    int latestBuild = 0;
};

Q_DECLARE_METATYPE(UpdateReply)

// Reads a reply body: two fields separated by ";", the first the latest build in decimal.
UpdateReply ParseUpdateReply(const QString& body, int currentBuild);

// Asks the update service for the latest build and, when it is newer than this build, offers to
// open the download page. The main window runs the scheduled check when it is first shown and a
// manual check from its "Check for Update" action.
class UpdateCheck : public QObject {
    Q_OBJECT
public:
    // Seconds between scheduled checks for the interval choices 1, 2 and 3; 0 for none.
    static quint32 IntervalSeconds(int intervalChoice);
    // The interval choice from the settings: "check_updates", or 0 when "check-updates" is off.
    static int IntervalChoiceFromSettings();
    // The endpoint from the setting "update_endpoint" (scheme and host, optionally a port);
    // only http and https addresses count, anything else gives an empty URL.
    static QUrl EndpointFromSettings();
    // The full request address for an endpoint: /update/jxv.php?VERSION=<build>.
    static QUrl RequestUrl(const QUrl& endpoint);

    explicit UpdateCheck(QObject* parent = nullptr);
    ~UpdateCheck() override;

    // Runs the schedule with the current time. Returns true when a check was sent.
    bool ScheduleUpdateCheck(int intervalChoice);
    // The same at a given time (seconds since the epoch, unsigned 32-bit).
    bool ScheduleUpdateCheckAt(int intervalChoice, quint32 now);
    // The user's command: checks at once and reports every outcome.
    void CheckForUpdateNow();

    bool IsManual() const { return manual_; }
    // A request that has not finished after this many milliseconds counts as a failed connection.
    void SetTransferTimeout(int milliseconds) { transferTimeoutMs_ = milliseconds; }
    bool IsRunning() const { return !reply_.isNull(); }
    // The web pages of the download and of the news of this version, for the interface language.
    static QUrl DownloadPage(const QString& language);
    static QUrl WhatsNewPage(const QString& language);

signals:
    // Emitted when a reply has been handled (also for failures).
    void Finished(UpdateReply reply, bool manual);
    // Emitted before "You already have the latest version!" is shown: the main window shows itself.
    void ShowWindowRequested();

public slots:
    void Check_for_Updates();
    void Check_for_Update_Finished();

protected:
    // The user-facing outcomes; tests replace them.
    virtual void ReportConnectionFailure();
    virtual void OfferDownload(int latestBuild);
    virtual void ReportUpToDate();

private:
    void Fail();

    bool manual_ = false;
    int transferTimeoutMs_ = 30000;
    QPointer<QNetworkAccessManager> manager_;
    QPointer<QNetworkReply> reply_;
};
