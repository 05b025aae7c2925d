// A document opened in the controller with page views, for the commands that run the program's
// page exports without a window.
#pragma once

#include <QScrollArea>

#include <memory>
#include <string>

#include "document/documentservices.h"

class QApplication;
class QPDFDocument;

class PdfProbeDocumentView : public QScrollArea, public DocumentScrollArea {
public:
    PdfProbeDocumentView();
    QScrollArea* ScrollWidget() override { return this; }
    void BlockWheelEvent() override {}
    int GetVerticalScrollValue() override { return 0; }
    bool IsZoomKeyHeld() override { return false; }
    void SyncScrollBars() override {}
    // Opens the file; on failure prints the reason and returns false.
    bool Open(const std::string& path);
    QPDFDocument* Document() const { return document; }

private:
    QPDFDocument* document = nullptr;
};

// The application object the controller and its page views need, offscreen unless a platform is set.
std::unique_ptr<QApplication> PdfProbeStartWidgets();
