/*
 * Asks the update service over HTTP for the latest build and reports the outcome. Scheduled and
 * manual checks both set manual_ and meet in Check_for_Updates, which sends one GET; the finished
 * handler parses the body, shows any dialog and then emits Finished. The flag is read when the
 * outcome is reported, not when the request is sent, and a scheduled check shows a dialog only for
 * a newer build. A non-null reply_ means that a request is running.
 */
#include "app/update/updatecheck.h"

#include <QApplication>
#include <QDateTime>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QUrlQuery>

#include "app/constants.h"
#include "app/log/logger.h"
#include "app/settings/globalsettings.h"
#include "app/util/desktopopener.h"
#include "app/util/messagebox.h"
#include "app/util/networkproxy.h"

namespace {

const char kEndpointKey[] = "update_endpoint";
const char kDefaultEndpoint[] = "https://www.tolvane.com";
// Base addresses of the product sites; each ends with "/".
const char kInternationalSite[] = "https://www.tolvane.com/";
const char kRussianSite[] = "https://www.tolvane.ru/";
// A reply is two short fields; anything longer is not the update service talking.
const qint64 kMaxReplyBytes = 64 * 1024;

// Only "ru_ru", in any letter case, selects the Russian site; a plain "ru" gets the international
// one.
QString SiteFor(const QString& language) {
    return QLatin1String(language.toLower() == QLatin1String("ru_ru") ? kRussianSite : kInternationalSite);
}

}  // namespace

// With current build 500, "501;x" gives NewerBuild with 501, "500;x" gives UpToDate with 500, and
// "abc;x" gives UpToDate with 0. A lone "501" has one field and stays Failed, as does an empty
// body, which is how the finished handler passes on a network error.
UpdateReply ParseUpdateReply(const QString& body, int currentBuild) {
    UpdateReply result;
    if (body.isEmpty())
        return result;
    const QStringList fields = body.split(QLatin1Char(';'));
    if (fields.size() != 2)
        return result;
    bool ok = false;
    const int latest = fields.at(0).toInt(&ok, 10);
    if (ok && latest > currentBuild) {
        result.kind = UpdateReply::NewerBuild;
        result.latestBuild = latest;
    } else {
        result.kind = UpdateReply::UpToDate;
        result.latestBuild = ok ? latest : 0;
    }
    return result;
}

quint32 UpdateCheck::IntervalSeconds(int intervalChoice) {
    // The values are 7, 30 and 90 days of 86400 seconds.
    switch (intervalChoice) {
        case 1:
            return 604800;
        case 2:
            return 2592000;
        case 3:
            return 7776000;
        default:
            return 0;
    }
}

int UpdateCheck::IntervalChoiceFromSettings() {
    GlobalSettings* s = GlobalSettings::Instance();
    if (!GlobalSettings::GetCheckUpdatesAllowed(s))
        return 0;
    return GlobalSettings::GetCheckUpdates(s);
}

QUrl UpdateCheck::EndpointFromSettings() {
    const QString text = GlobalSettings::Instance()
                             ->ValueAbsolute(QLatin1String(kEndpointKey), QLatin1String(kDefaultEndpoint))
                             .toString();
    // Strict mode makes malformed text invalid instead of correcting it. A bare host name without
    // a scheme parses as a path, so its host is empty and it is refused below.
    QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QUrl();
    return url;
}

QUrl UpdateCheck::RequestUrl(const QUrl& endpoint) {
    QUrl url = endpoint;
    QString path = url.path();
    // Trailing slashes go first so that the join has exactly one: "/a/" becomes
    // "/a/update/jxv.php" and "/" becomes "/update/jxv.php". A query in the endpoint is replaced.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/update/jxv.php"));
    url.setQuery(QStringLiteral("VERSION=") + QLatin1String(Pardeel::kBuildNumberText));
    return url;
}

QUrl UpdateCheck::DownloadPage(const QString& language) {
    return QUrl(SiteFor(language) + QStringLiteral("get-pardeel/?-update&w&ver=") +
                QLatin1String(Pardeel::kBuildNumberText));
}

QUrl UpdateCheck::WhatsNewPage(const QString& language) {
    return QUrl(SiteFor(language) + QStringLiteral("what-is-new-in-pardeel-5/"));
}

UpdateCheck::UpdateCheck(QObject* parent) : QObject(parent) {}

UpdateCheck::~UpdateCheck() {
    if (reply_) {
        // Disconnecting must come before the abort, because abort emits finished and would run the
        // handler on an object being destroyed.
        reply_->disconnect(this);
        reply_->abort();
    }
}

bool UpdateCheck::ScheduleUpdateCheck(int intervalChoice) {
    return ScheduleUpdateCheckAt(intervalChoice, quint32(QDateTime::currentSecsSinceEpoch()));
}

bool UpdateCheck::ScheduleUpdateCheckAt(int intervalChoice, quint32 now) {
    GlobalSettings* s = GlobalSettings::Instance();
    const quint32 last = quint32(GlobalSettings::GetLastCheckUpdate(s));
    bool due = false;
    if (GlobalSettings::GetMainVersion(s) < Pardeel::kBuildNumber) {
        // Stored before the permission is read, so a new build counts as seen even when checks are
        // off. The interval choice plays no part in this branch.
        GlobalSettings::SetMainVersion(s, Pardeel::kBuildNumber);
        // The first run of a new build checks at once, unless checks are switched off.
        due = GlobalSettings::GetCheckUpdatesAllowed(s);
    } else {
        const quint32 interval = IntervalSeconds(intervalChoice);
        // With a last check at 1000000 and choice 1, the next is due from 1604800 on. An interval
        // of 0 is never due.
        due = interval != 0 && now >= quint32(last + interval);
    }
    if (!due)
        return false;
    manual_ = false;
    // The time is saved before the outcome is known, so a failed check also waits for the next
    // interval.
    GlobalSettings::SetLastCheckUpdate(s, int(now));
    Check_for_Updates();
    return true;
}

// Leaves the stored time of the last check alone, so a manual check does not move the schedule.
void UpdateCheck::CheckForUpdateNow() {
    manual_ = true;
    Check_for_Updates();
}

void UpdateCheck::Check_for_Updates() {
    if (reply_) {
        // One request at a time; a manual request during a scheduled one takes over its report.
        return;
    }
    const QUrl endpoint = EndpointFromSettings();
    if (endpoint.isEmpty()) {
        Logger::Instance()->Log(QStringLiteral("UpdateCheck"),
                                QStringLiteral("The update endpoint setting is not an http(s) address"));
        // Reported like a lost connection; Finished is emitted before this call returns.
        Fail();
        return;
    }
    if (!manager_)
        manager_ = new QNetworkAccessManager(this);
    // Set for each request, since the manager is kept between checks and the proxy settings may
    // have changed.
    manager_->setProxy(ProxyFromSettings());
    QNetworkRequest request(RequestUrl(endpoint));
    // Redirects are followed, except from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // A server that accepts the connection and never answers must not keep a manual check open.
    request.setTransferTimeout(transferTimeoutMs_);
    reply_ = manager_->get(request);
    connect(reply_.data(), &QNetworkReply::finished, this, &UpdateCheck::Check_for_Update_Finished);
    connect(reply_.data(), &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        // The abort ends the reply with an error, so an oversized answer goes through the finished
        // handler as a failure.
        if (received > kMaxReplyBytes && reply_)
            reply_->abort();
    });
}

void UpdateCheck::Check_for_Update_Finished() {
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    // There is no sending reply when the slot is called directly, so the current one is used.
    if (!reply)
        reply = reply_.data();
    if (!reply)
        return;
    const bool ok = reply->error() == QNetworkReply::NoError;
    // An error leaves the body empty, which the parser turns into Failed.
    const QString body = ok ? QString::fromUtf8(reply->read(kMaxReplyBytes)) : QString();
    // The reply is still emitting its signal here, so it must not be deleted at once.
    reply->deleteLater();
    // Cleared before any dialog opens: a dialog runs its own event loop, in which another check
    // may be started.
    if (reply == reply_.data())
        reply_.clear();

    const UpdateReply result = ParseUpdateReply(body, Pardeel::kBuildNumber);
    switch (result.kind) {
        case UpdateReply::Failed:
            Fail();
            // Fail has already emitted Finished; going on would emit it twice.
            return;
        case UpdateReply::NewerBuild:
            OfferDownload(result.latestBuild);
            break;
        case UpdateReply::UpToDate:
            if (manual_)
                ReportUpToDate();
            break;
    }
    emit Finished(result, manual_);
}

// A scheduled check fails without a message, but listeners still get Finished with a default
// reply, whose kind is Failed.
void UpdateCheck::Fail() {
    if (manual_)
        ReportConnectionFailure();
    emit Finished(UpdateReply(), manual_);
}

void UpdateCheck::ReportConnectionFailure() {
    ShowMessageBox(QCoreApplication::translate(
        "MainWindow",
        "Cannot connect! Please verify that you are connected to the Internet and check for updates again."));
}

namespace {

// Hands a web page to the desktop's browser; the user is told when none is set or none starts.
void OpenPage(const QUrl& page) {
    const QString address = page.toString(QUrl::FullyEncoded);
    const auto tell = [](const QString& text) { ShowMessageBox(text); };
    // Open returns true once it has launched the opener and reports later trouble through tell.
    // False comes from the fallback without an opener, which does not call tell, so the message is
    // not shown twice.
    if (!DesktopOpener::Open(address, address, tell))
        tell(DesktopOpener::FailedMessage(true));
}

}  // namespace

void UpdateCheck::OfferDownload(int) {
    QMessageBox box(
        QMessageBox::NoIcon, QLatin1String(Pardeel::kProductName),
        QCoreApplication::translate("MainWindow", "New Version Is Available !\nDo you want to Download Now?"),
        QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    QPushButton* whatsNew =
        box.addButton(QCoreApplication::translate("MainWindow", "What's new"), QMessageBox::HelpRole);
    box.exec();
    const QString language = GlobalSettings::GetLang(GlobalSettings::Instance());
    // Cancelling or closing the box matches neither button and opens nothing.
    if (box.clickedButton() == whatsNew)
        OpenPage(WhatsNewPage(language));
    else if (box.clickedButton() == box.button(QMessageBox::Ok))
        OpenPage(DownloadPage(language));
}

void UpdateCheck::ReportUpToDate() {
    // Must precede exec, which blocks until the box is closed.
    emit ShowWindowRequested();
    QMessageBox box(QMessageBox::NoIcon, QLatin1String(Pardeel::kProductName),
                    QCoreApplication::translate("MainWindow", "You already have the latest version!"),
                    QMessageBox::Ok);
    box.exec();
}
