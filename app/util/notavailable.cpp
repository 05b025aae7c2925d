/*
 * Composes the notice for a command that cannot work yet, logs it, then either passes it to an
 * installed sink or shows it in a blocking box. The sink is one function shared by the whole
 * process, so setting it affects every later notice.
 */
#include "app/util/notavailable.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>

#include "app/constants.h"
#include "app/log/logger.h"

namespace {

// A local static is constructed on first use, so the sink exists even when another static object's
// start-up asks for it.
NotAvailableSink& Sink() {
    static NotAvailableSink sink;
    return sink;
}

QString Translate(const char* text) {
    return QCoreApplication::translate("NotAvailableYet", text);
}

}  // namespace

QString LaterPartName(LaterPart part) {
    switch (part) {
    case LaterPart::Forms: return Translate("forms, actions and JavaScript");
    case LaterPart::Annotations: return Translate("annotation and stamp tools");
    case LaterPart::Pages: return Translate("page organisation and page decorations");
    case LaterPart::Security: return Translate("security and signature dialogs");
    case LaterPart::Conversion: return Translate("conversion and export");
    case LaterPart::Scanning: return Translate("scanning and OCR");
    case LaterPart::Printing: return Translate("printing and e-mail");
    case LaterPart::Preferences: return Translate("preferences, toolbars and shortcuts");
    }
    // Reached only by a value outside the enumerators.
    return QString();
}

// "&Print..." becomes "Print". In "Save as ..." the dots go first, then trimmed() takes the space
// left before them.
QString NotAvailableYetText(const QString& command, LaterPart part) {
    QString name = command;
    name.remove(QLatin1Char('&'));
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QChar(0x2026)))
        name.chop(1);
    // The two-argument arg() fills both places in one pass, so a "%2" inside a command name is not
    // replaced.
    return Translate("\"%1\" is not available yet: it waits for %2.").arg(name.trimmed(), LaterPartName(part));
}

void ShowNotAvailableYet(QWidget* parent, const QString& command, LaterPart part) {
    const QString text = NotAvailableYetText(command, part);
    Logger::Instance()->Log(QStringLiteral("NotAvailableYet"), text);
    if (Sink()) {
        Sink()(text);
        return;
    }
    // Guarded: closing the parent while the box runs deletes the box with it.
    QPointer<QMessageBox> box = new QMessageBox(parent);
    box->setWindowTitle(QString::fromLatin1(Pardeel::kProductName));
    box->setIcon(QMessageBox::Information);
    box->setText(text);
    box->setObjectName(QStringLiteral("notAvailableYetBox"));
    box->exec();
    delete box;
}

void SetNotAvailableSink(NotAvailableSink sink) {
    Sink() = std::move(sink);
}
