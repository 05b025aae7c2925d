// One page of the document model: what a page is apart from any view of it. Made by the
// document model when first asked for and kept with its page dictionary, so that it follows
// the page through insertions, deletions, moves and undo. It holds no widget and does not load
// the page's content: its operations edit the page dictionary, and the views that show the page
// hear `changed` and load again what they show.
#pragma once

#include <QFlags>
#include <QObject>

#include "engine/core/fx_coordinates.h"

class CPDF_Dictionary;
class DocumentModel;

class PageModel : public QObject {
    Q_OBJECT
public:
    // What changed on the page, for its views.
    enum Change : unsigned {
        RotationChanged = 1u << 0,
        BoxesChanged = 1u << 1,
    };
    Q_DECLARE_FLAGS(Changes, Change)

    PageModel(DocumentModel& document, CPDF_Dictionary* dict);

    CPDF_Dictionary* Dict() const { return dict_; }
    // The page's place in the document's page list, -1 while it is out of it (deleted, kept by
    // the history).
    int Index() const;

    // Quarter turns clockwise (0-3), inherited from the page tree where the page has none.
    int Rotation() const;
    // Turns the page to `value` quarter turns, or by `value` with relative. False when there is
    // no page to turn.
    bool Rotate(int value, bool relative);

    // The page's media box, inherited from the page tree where the page has none (the engine's
    // letter size when there is none or it is empty), and its crop box within it (the media
    // box where there is none), both normalised: what the engine shows of the page.
    CFX_FloatRect MediaBox() const;
    CFX_FloatRect CropBox() const;
    // Gives the page these boxes of its own (its ancestors keep theirs, for its siblings). False,
    // and nothing changed, when there is no page or a box is empty or not finite.
    bool SetBoxes(const CFX_FloatRect& mediaBox, const CFX_FloatRect& cropBox);

    // ---- the page's objects, their selection and their paint order ----

    // ---- form fields and comments ----

    // ---- decorations, export, text recognition and optimisation ----

    // Every change made through the model since the page model was made, or since the flags
    // were last cleared.
    Changes ChangeFlags() const { return changes_; }
    void ClearChangeFlags() { changes_ = {}; }

signals:
    void changed(PageModel::Changes what);

private:
    void Note(Changes what);

    DocumentModel& document_;
    CPDF_Dictionary* dict_;
    Changes changes_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(PageModel::Changes)
