// How a document tab reaches text recognition, which sits above it: the program installs a
// runner that asks for the options and starts a run over the tab's document.
#pragma once

class QDialog;
class QPDFDocument;
class QTabPage;
class QString;

class TabOcrRunner {
public:
    virtual ~TabOcrRunner() = default;
    // Asks for the options and starts the run. Returns the progress window, shown with the tab
    // as its parent, which emits OCRFinished() when the run is over and cancels the run and waits
    // for it when it is destroyed; null when the user cancelled or the engine could not start.
    virtual QDialog* Start(QTabPage* tab, QPDFDocument* document, const QString& title) = 0;
};
