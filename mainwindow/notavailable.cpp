/*
 * Builds one message text, logs it, and then either passes it to the installed sink or shows it in
 * a modal box. Logging comes first, so the log gets the text in both cases. The sink is a single
 * shared object, made on first use.
 */
#include "mainwindow/notavailable.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>

#include "app/constants.h"
#include "app/log/logger.h"

namespace {

NotAvailableSink& Sink() {
    static NotAvailableSink sink;
    return sink;
}

}  // namespace

QString NotAvailableYetText(const QString& command, const QString& waitsFor) {
    QString name = command;
    name.remove(QLatin1Char('&'));
    if (name.endsWith(QLatin1String("...")))
        name.chop(3);
    // Both values go into one arg call, so a %2 inside the command itself is not replaced. The
    // command "Save &As..." appears as Save As.
    return QCoreApplication::translate("MainWindow", "\"%1\" is not available yet: it waits for %2.")
        .arg(name.trimmed(), waitsFor);
}

void SetNotAvailableSink(NotAvailableSink sink) {
    Sink() = std::move(sink);
}

void ShowNotAvailableYet(QWidget* parent, const QString& command, const QString& waitsFor) {
    const QString text = NotAvailableYetText(command, waitsFor);
    Logger::Instance()->Log(QStringLiteral("MainWindow"), text);
    if (Sink()) {
        Sink()(text);
        return;
    }
    // Guarded: closing the parent while the box runs deletes the box with it.
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Information,
                                                QString::fromLatin1(Pardeel::kProductName), text,
                                                QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("notAvailableYet"));
    box->exec();
    delete box;
}
