// A document opened in the document model alone, for the commands that edit or export a file
// without a view: no widget and no widget application, the GUI application at most (fonts and
// the raster painter need one).
#pragma once

#include <QList>

#include <memory>
#include <string>

class DocumentModel;
class QGuiApplication;
struct sys_font_list_t;

// What every application object of the tool gets: the offscreen platform unless one is set
// (before it starts), the program's thread pool and glyph outlines (after).
void PdfProbeBeforeApplication();
void PdfProbeAfterApplication();

// The application object of type App started as above.
template <typename App>
std::unique_ptr<App> PdfProbeStartApplication() {
    static int argc = 1;
    static char name[] = "pdfprobe";
    static char* argv[] = {name, nullptr};
    PdfProbeBeforeApplication();
    auto app = std::make_unique<App>(argc, argv);
    PdfProbeAfterApplication();
    return app;
}

// The GUI application, for the commands on the model.
std::unique_ptr<QGuiApplication> PdfProbeStartGui();

// Opens the file in the model with the program's save settings; on failure prints the reason
// and returns false.
bool PdfProbeOpenModel(DocumentModel& model, const std::string& path);

// Saves the model's document to out in full; on failure prints "PREFIX OUT: REASON" (or
// "BARE OUT" without a reason, BARE being PREFIX unless given) and returns false.
bool PdfProbeSaveModel(DocumentModel& model, const std::string& out, const char* prefix = "Cannot save",
                       const char* bare = nullptr);

// The installed fonts, scanned once, for the text a command writes.
QList<sys_font_list_t>* PdfProbeInstalledFonts();
