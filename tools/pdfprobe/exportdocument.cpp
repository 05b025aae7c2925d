#include "tools/pdfprobe/exportdocument.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>

#include <cstdio>

#include "document/qpdfdocument.h"
#include "pageview/docpage.h"
#include "tools/pdfprobe/modeldocument.h"

namespace {

// The commands run the program's roads with no window and nobody to answer a modal box: one
// shown all the same has its text printed and is answered as if dismissed (a question gets its
// cautious answer), so the command goes on to its refusal instead of waiting for ever.
class UnansweredDialogs : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = event->type() == QEvent::Show ? qobject_cast<QDialog*>(watched) : nullptr;
        if (!dialog || !dialog->isWindow() || dialog->windowModality() == Qt::NonModal)
            return false;
        auto* box = qobject_cast<QMessageBox*>(dialog);
        const QString text = box ? box->text() : dialog->windowTitle();
        if (!text.isEmpty())
            fprintf(stderr, "%s\n", text.toUtf8().constData());
        QPointer<QDialog> shown(dialog);
        QMetaObject::invokeMethod(
            dialog,
            [shown] {
                if (!shown)
                    return;
                auto* box = qobject_cast<QMessageBox*>(shown.data());
                if (QAbstractButton* escape = box ? box->escapeButton() : nullptr)
                    escape->click();
                else
                    shown->reject();
            },
            Qt::QueuedConnection);
        return false;
    }
};

}  // namespace

std::unique_ptr<QApplication> PdfProbeStartWidgets() {
    auto app = PdfProbeStartApplication<QApplication>();
    InstallDocPageFactory();
    app->installEventFilter(new UnansweredDialogs(app.get()));
    return app;
}

PdfProbeDocumentView::PdfProbeDocumentView() {
    setWidgetResizable(false);
    resize(900, 1000);
    document = new QPDFDocument(nullptr, false, false, 72);
    document->SetScrollArea(this);
    setWidget(document);
}

bool PdfProbeDocumentView::Open(const std::string& path) {
    const int code = document->LoadPDF(QString::fromStdString(path), QString());
    if (code != 0) {
        fprintf(stderr, "Cannot open %s (load code %d)\n", path.c_str(), code);
        return false;
    }
    return true;
}
