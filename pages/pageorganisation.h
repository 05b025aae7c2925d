// The page commands of the window, the document tabs and the Pages panel: blank pages, new
// documents, combining and inserting files, rotating, moving, laying out and cropping pages,
// extracting pages, exporting pages as images and text, pasting to and deleting across pages.
// Each runs its dialog and then changes the document through its controller; the roads after
// the dialogs are public for the command line checks and the tests.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "engine/core/fx_coordinates.h"
#include "model/pageextraction.h"

class MainWindow;
class QPDFDocument;
class QTabPage;
class QWidget;

namespace PageOrganisation {

// Connects the window's menu commands, the Pages panel's buttons and the hand-over of files to
// combine.
void Install(MainWindow* window);

// ---- commands with their dialogs ----
void NewBlankDocument(MainWindow* window);
// The combine dialog of the window (one at a time; files given go into an open one).
void CombineFiles(MainWindow* window, const QStringList& files);
bool IsCombineDialogOpen(MainWindow* window);
void InsertBlankPages(QTabPage* tab);
void RotatePages(QTabPage* tab);
void MovePages(QTabPage* tab);
void PageLayout(QTabPage* tab, const CFX_FloatRect* cropRect);
void CropPages(QTabPage* tab);
void OrganizePages(QTabPage* tab);
void ExtractPages(QTabPage* tab);
void InsertPagesFromFiles(QTabPage* tab);
void ExportToImages(QTabPage* tab);
void ExportToText(QTabPage* tab);
void PasteToMultiplePages(MainWindow* window);
void DeleteAcrossPages(QTabPage* tab);

// ---- the roads after the dialogs ----
// The insert index of a position (1 before the current page, 2 after it, 3 before the first,
// 4 after the last) for a document of `count` pages.
int InsertIndex(int position, int current, int count);
// count blank pages at index; sizes are rounded to whole points.
void InsertBlankPageRun(QTabPage* tab, int index, int count, float width, float height, const CFX_FloatRect& box);
// Moves the 0-based pages, in list order, behind the 1-based page (before it when !after).
bool MovePageList(QTabPage* tab, const QList<int>& pages, int page, bool after);
void RotatePageList(QTabPage* tab, const QList<int>& pages, int quarterTurns);
// The same boxes on every listed page (the current page's rotation read them). With
// scaleContents each page's content is scaled by the change of its page box (by the smaller
// factor both ways with keepAspect), so that it fills the new box as it filled the old one.
void ApplyPageBoxes(QTabPage* tab, const QList<int>& pages, const CFX_FloatRect& pageBox,
                    const CFX_FloatRect& contentBox, bool scaleContents = false, bool keepAspect = false);

// The request and the writing are the model's (model/pageextraction.h).
using ExtractRequest = PageExtraction::Request;
// Writes the pages through PageExtraction::WriteExtractedPages on the document's model.
bool WriteExtractedPages(QPDFDocument* document, const ExtractRequest& request, QStringList* written,
                         QString* failed);
// Extracts, then deletes the pages when asked and every file was written.
bool RunExtract(QTabPage* tab, const ExtractRequest& request, QString* failed);

// Writes the plain text of the pages: one file, or name_N.txt per page with N counted from 0;
// the path of a file that could not be written goes to `failed`.
bool WritePageTexts(QPDFDocument* document, const QString& path, const QList<int>& pages, bool singleFile,
                    QString* failed);
// The same with each page's text from pageText (the document model's pages, with no view).
bool WritePageTexts(const std::function<QString(int)>& pageText, const QString& path, const QList<int>& pages,
                    bool singleFile, QString* failed);

// Inserts files (path, range) at a position kind (0 before the current page, 1 after it, 2 before
// the first, 3 after the last, 4 after page afterPage, 1-based, kept within the document) with
// their bookmarks and one bookmark per file as asked. Returns the inputs that added nothing.
QStringList InsertFiles(QTabPage* tab, int kind, const QList<QPair<QString, QString>>& files, bool importBookmarks,
                        bool bookmarkPerFile, int afterPage = 0);

}  // namespace PageOrganisation
