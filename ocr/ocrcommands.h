// The scanning and recognition commands of the main window, installed at start-up.
#pragma once

class MainWindow;
class OCRExe;
class QPDFDocument;
class QWidget;
class QString;

// Installs the handlers of Document > OCR, File > New > From Scanner, Optimize Scanned Pages and
// Convert to Scanned Pages.
void InstallScanningCommands();

// Document > OCR on a document shown in the tab: the options dialog, then the progress window,
// which is returned (null when cancelled or when the engine could not start).
OCRExe* RecognizeDocumentText(QWidget* tab, QPDFDocument* document, const QString& fileName);
