// The page commands the controller forwards to a page without acting on them itself. Each command
// is an id that carries the types of its arguments and answer; the page view fills the table with
// the handler of every id when it installs its page widget factory, and the controller runs a
// command on a page through RunPageCommand. A new command is an id here and one entry in the page
// view's table. A page the table has no handler for answers the empty result.
#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QVector>

#include <any>
#include <functional>
#include <unordered_map>
#include <utility>

#include "document/pagewidget.h"
#include "model/objectarrangement.h"
#include "model/pagedecorations.h"

template <typename Signature>
struct PageCommand;

template <typename R, typename... Args>
struct PageCommand<R(Args...)> {
    using Handler = std::function<R(PageWidget&, Args...)>;
    const char* name;
};

class PageCommandTable {
public:
    template <typename R, typename... Args>
    void Set(const PageCommand<R(Args...)>& command, typename PageCommand<R(Args...)>::Handler handler) {
        handlers_[&command] = std::any(std::move(handler));
    }

    template <typename R, typename... Args>
    bool Has(const PageCommand<R(Args...)>& command) const {
        return handlers_.count(&command) != 0;
    }

    template <typename R, typename... Args, typename... Given>
    R Run(const PageCommand<R(Args...)>& command, PageWidget* page, Given&&... args) const {
        using Handler = typename PageCommand<R(Args...)>::Handler;
        const auto it = handlers_.find(&command);
        const Handler* handler = it == handlers_.end() ? nullptr : std::any_cast<Handler>(&it->second);
        if (!page || !handler || !*handler)
            return R();
        return (*handler)(*page, std::forward<Given>(args)...);
    }

private:
    std::unordered_map<const void*, std::any> handlers_;
};

// The program's table, filled by the page view.
PageCommandTable& PageCommands();

template <typename R, typename... Args, typename... Given>
R RunPageCommand(PageWidget* page, const PageCommand<R(Args...)>& command, Given&&... args) {
    return PageCommands().Run(command, page, std::forward<Given>(args)...);
}

namespace PageCmd {
    // Page loops of the exports: the page's images into the folder, its tables or its text
    // and layout into the job's writer.
    inline const PageCommand<void(const QString&, const QString&, PageImageCounter&)> ExportImages{"ExportImages"};
    inline const PageCommand<void(PageExportJob*, int)> ExportTables{"ExportTables"};
    inline const PageCommand<void(PageExportJob*, bool)> ExportToWord{"ExportToWord"};
    // The document's search reads the page's engine page and places its hits on the page.
    inline const PageCommand<CPDF_Page*(bool)> TextSource{"TextSource"};
    inline const PageCommand<void(const QString&, const QString&, double, double, double, double)> AddFormField{"AddFormField"};
    inline const PageCommand<void(const CFX_FloatRect&, bool)> CreateRedaction{"CreateRedaction"};
    inline const PageCommand<bool(QFontSubset*)> ApplyRedaction{"ApplyRedaction"};
    inline const PageCommand<void(int, void*, const QString&, const QString&, const QRectF&, const QRect&, int)> AddRecognizedText{"AddRecognizedText"};
    // Puts the part of the image over the whole page as an image object, losslessly; with the
    // image's file and the whole image, the file goes in as the image tool places it (a JPEG
    // file byte for byte).
    inline const PageCommand<void(const QImage&, const QRect&, const QString&)> PlaceImageOnPage{"PlaceImageOnPage"};
    // Downsamples and recompresses the page's images; true when the page changed.
    inline const PageCommand<bool(CPDF_Document*, const OptimizeOptions&)> OptimizeImages{"OptimizeImages"};
    // Cleans up the page's scanned images; true when the page changed.
    inline const PageCommand<bool(CPDF_Document*, const ScanCleanupOptions&, int, int)> OptimizeScannedImages{"OptimizeScannedImages"};
    // (image, soft mask) object numbers of the images the clean-up replaced.
    inline const PageCommand<QList<QPair<int, int>>()> GetReplacedImageObjects{"GetReplacedImageObjects"};
    inline const PageCommand<void(const QList<headers_and_footers>&, int)> UpdateHeaderFooters{"UpdateHeaderFooters"};
    // Takes the form object (form becomes null) and places it on the page; false, and the caller
    // keeps it, when the page has no engine page.
    inline const PageCommand<bool(std::unique_ptr<CPDF_FormObject>&, const QPointF*, const DecorationPlacement*, const QRectF*, double)> AddFormObject{"AddFormObject"};
    // Removes the decorations of the kind at the box position (-1 any), or of the key; true when
    // one went.
    inline const PageCommand<bool(int, const QString&, int)> RemoveDecorations{"RemoveDecorations"};
}  // namespace PageCmd
