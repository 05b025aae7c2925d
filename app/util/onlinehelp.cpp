/*
 * Builds a manual address from the language setting, topic and anchor and hands it to the desktop
 * opener, with failures shown in a message box.
 */
#include "app/util/onlinehelp.h"

#include <QUrl>

#include "app/settings/globalsettings.h"
#include "app/util/desktopopener.h"
#include "app/util/messagebox.h"

namespace {

// Base addresses of the two help sites; each ends with "/".
const char kInternationalHelpSite[] = "https://help.tolvane.com/";
const char kRussianHelpSite[] = "https://help.tolvane.ru/";

}  // namespace

void OpenOnlineHelp(const QString& topic, const QString& anchor) {
    // Lower case lets "ru_RU" match; any other language gets the international site.
    const QString lang = GlobalSettings::GetLang(GlobalSettings::Instance()).toLower();
    const QString site =
        QLatin1String(lang == QLatin1String("ru_ru") ? kRussianHelpSite : kInternationalHelpSite);
    const QString address =
        QUrl(site + QStringLiteral("pardeel-help/") + topic + anchor).toString(QUrl::FullyEncoded);
    const auto tell = [](const QString& text) { ShowMessageBox(text); };
    // Open() returns false without having called tell, so the failure is reported here just once.
    if (!DesktopOpener::Open(address, address, tell))
        tell(DesktopOpener::FailedMessage(true));
}
