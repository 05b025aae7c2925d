#include "tabs/linkopener.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

#include <algorithm>

#include "app/constants.h"
#include "app/log/logger.h"
#include "app/settings/globalsettings.h"
#include "app/util/desktopopener.h"
#include "app/util/messagebox.h"

namespace {

const char kWarningKey[] = "Show_warning_when_opening_links";

void Log(const QString& text) {
    Logger::Instance()->Log(QStringLiteral("Links"), text);
}

}  // namespace

LinkOpener::LinkOpener(QWidget* parent) : parent_(parent) {
    const QVariant stored = GlobalSettings::Instance()->GetValue(QLatin1String(kWarningKey));
    showLinkWarning_ = !stored.isValid() || stored.toBool();
    asker_ = [this](const QString& text, bool offerDontAsk) {
        QMessageBox box(QMessageBox::Question, QString::fromLatin1(Pardeel::kProductName), text,
                        QMessageBox::Yes | QMessageBox::No, parent_);
        box.setDefaultButton(QMessageBox::Yes);
        box.setTextFormat(Qt::PlainText);
        QCheckBox* check = nullptr;
        if (offerDontAsk) {
            check = new QCheckBox(tr("Don't show this again"), &box);
            box.setCheckBox(check);
        }
        if (box.exec() != QMessageBox::Yes)
            return Answer::No;
        return check && check->isChecked() ? Answer::YesDontAskAgain : Answer::Yes;
    };
    notifier_ = [this](const QString& text) { ShowWarningMessageBox(text, parent_); };
    launcher_ = [this](const QString& target) {
        // The target is one argument of the desktop's opener, never a shell text. The opener's
        // answer may come after the tab has gone: then nobody is told.
        const QFileInfo file(target);
        const std::weak_ptr<int> alive = alive_;
        return DesktopOpener::Open(target, file.isAbsolute() ? file.fileName() : target, [this, alive](const QString& text) {
            if (!alive.expired())
                notifier_(text);
        });
    };
}

bool LinkOpener::IsRunnable(const QString& path) {
    const QFileInfo info(path);
    static const QStringList runnableSuffixes = {
        "desktop", "sh", "bash", "zsh", "csh", "ksh", "fish", "py", "pyw", "pl", "rb", "php", "js", "jar",
        "exe", "com", "bat", "cmd", "msi", "ps1", "vbs", "run", "bin", "appimage", "deb", "rpm", "elf", "so"};
    if (runnableSuffixes.contains(info.suffix().toLower()))
        return true;
    if (info.isDir())
        return false;
    if (info.isExecutable())
        return true;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray head = file.read(4);
        if (head.startsWith("#!") || head == QByteArray("\x7f" "ELF", 4))
            return true;
    }
    return false;
}

bool LinkOpener::IsPdfFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(1024).contains("%PDF-");
}

QString LinkOpener::ResolveLaunchPath(const QString& path) const {
    const QString besideDocument = QFileInfo(documentPath_).path() + QLatin1Char('/') + path;
    if (!documentPath_.isEmpty() && QFileInfo::exists(besideDocument))
        return QFileInfo(besideDocument).absoluteFilePath();
    if (QFileInfo::exists(path))
        return QFileInfo(path).absoluteFilePath();
    return QFileInfo(QLatin1Char('/') + path).absoluteFilePath();
}

LinkOpener::Outcome LinkOpener::OpenFile(const QString& absolutePath) {
    if (IsRunnable(absolutePath)) {
        Log(QStringLiteral("Refused to start a program from a link: ") + absolutePath);
        notifier_(tr("This link would start a program and was not opened:") + QStringLiteral("\n\n") + absolutePath);
        return Outcome::Refused;
    }
    if (asker_(tr("Do you want to open?") + QStringLiteral("\n\n") + absolutePath, false) == Answer::No)
        return Outcome::Declined;
    return launcher_(absolutePath) ? Outcome::Opened : Outcome::Failed;
}

LinkOpener::Outcome LinkOpener::OpenURL(const QString& url, bool isFile, bool askedAlready) {
    if (url.isEmpty())
        return Outcome::Empty;
    if (isFile)
        return OpenFile(ResolveLaunchPath(url));
    const QUrl address(url, QUrl::TolerantMode);
    const QString scheme = address.scheme().toLower();
    if (address.isValid() && scheme == QLatin1String("file") && address.isLocalFile())
        return OpenFile(QFileInfo(address.toLocalFile()).absoluteFilePath());
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    const bool mail = scheme == QLatin1String("mailto");
    if (!address.isValid() || (!web && !mail) || (web && address.host().isEmpty())) {
        Log(QStringLiteral("Refused a link of an unsupported kind: ") + url);
        return Outcome::Refused;
    }
    if (showLinkWarning_ && !askedAlready) {
        const Answer answer = asker_(tr("Do you want to open?") + QStringLiteral("\n\n") + url, true);
        if (answer == Answer::No)
            return Outcome::Declined;
        if (answer == Answer::YesDontAskAgain) {
            showLinkWarning_ = false;
            GlobalSettings::Instance()->SetBoolValue(QLatin1String(kWarningKey), false);
        }
    }
    return launcher_(address.toString(QUrl::FullyEncoded)) ? Outcome::Opened : Outcome::Failed;
}

LinkOpener::Outcome LinkOpener::OpenRemoteDocument(const QString& path, int page) {
    if (path.isEmpty())
        return Outcome::Empty;
    const QString absolutePath = ResolveLaunchPath(path);
    if (!IsPdfFile(absolutePath)) {
        Log(QStringLiteral("Refused to open a linked file that is not a PDF document: ") + absolutePath);
        notifier_(tr("This link names a file that is not a PDF document and was not opened:") +
                  QStringLiteral("\n\n") + absolutePath);
        return Outcome::Refused;
    }
    if (asker_(tr("Do you want to open?") + QStringLiteral("\n\n") + absolutePath, false) == Answer::No)
        return Outcome::Declined;
    if (!documentOpener_)
        return Outcome::Failed;
    documentOpener_(absolutePath, std::max(0, page));
    return Outcome::Opened;
}
