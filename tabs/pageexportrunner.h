// How a document tab reaches the page exports of the conversion subsystem, which sits above it:
// the program installs a runner that shows the format's dialog and runs the export job.
#pragma once

#include <QString>

class QPDFDocument;
class QWidget;

enum class PageExportFormat { Csv, Excel, Word };

class PageExportRunner {
public:
    virtual ~PageExportRunner() = default;
    // Shows the format's dialog over parent and, when it is accepted, exports the chosen pages.
    virtual void Run(PageExportFormat format, QWidget* parent, QPDFDocument* document, int currentPage,
                     const QString& baseName) = 0;
};
