/*
 * Holds the fixed table of toolbar categories with their items and derives four lookup tables from
 * it. The table keeps ids and untranslated titles; the two Init functions walk it and write
 * translated copies into function-local statics that the accessors hand out by reference. The
 * accessors return empty tables until the matching Init function has run. After a change of the
 * interface language both have to run again, since one fills the item titles and the other
 * everything about the categories.
 */
#include "preferences/toolbarcatalogue.h"

#include <QCoreApplication>

namespace {

// Both pointers refer to string literals, which live as long as the program, so entries can be
// copied freely. The title is the source text and has to go through Translated before it is shown.
struct CatalogueItem {
    const char* id;
    const char* title;
};

// The name is the key in the category tables and the title is source text, as for the items. The
// order of items is kept as the display order within the category.
struct CatalogueCategory {
    const char* name;
    const char* title;
    QList<CatalogueItem> items;
};

// The context has to be the same "QObject" that the QT_TRANSLATE_NOOP marks below use, or the
// lookup misses. When no translation is found, Qt returns the source text, so a title is never
// blank for lack of one.
QString Translated(const char* text) {
    return QCoreApplication::translate("QObject", text);
}

const QList<CatalogueCategory>& Categories() {
    // Built once, on the first call, and constant afterwards. QT_TRANSLATE_NOOP only marks a text
    // for the translation tools and yields it unchanged; translating here instead would freeze the
    // titles in the language of that first call. Each id stands in one category only, which lets a
    // search by id give a single answer. A new id also needs an action or a widget factory under
    // the same string in the toolbar model, or it cannot be placed.
    static const QList<CatalogueCategory> table = {
        {"separator", QT_TRANSLATE_NOOP("QObject", "Separator"), {{"separator", QT_TRANSLATE_NOOP("QObject", "Separator")}}},
        {"main", QT_TRANSLATE_NOOP("QObject", "Main"),
         {{"new", QT_TRANSLATE_NOOP("QObject", "New")},
          {"open", QT_TRANSLATE_NOOP("QObject", "Open")},
          {"save", QT_TRANSLATE_NOOP("QObject", "Save")},
          {"save_as", QT_TRANSLATE_NOOP("QObject", "Save As...")},
          {"email_delivery", QT_TRANSLATE_NOOP("QObject", "Email delivery")},
          {"print", QT_TRANSLATE_NOOP("QObject", "Print")},
          {"system_print", QT_TRANSLATE_NOOP("QObject", "System Print...")}}},
        {"edit", QT_TRANSLATE_NOOP("QObject", "Edit"),
         {{"cut", QT_TRANSLATE_NOOP("QObject", "Cut")},
          {"copy", QT_TRANSLATE_NOOP("QObject", "Copy")},
          {"paste", QT_TRANSLATE_NOOP("QObject", "Paste")},
          {"delete", QT_TRANSLATE_NOOP("QObject", "Delete Object(s)")},
          {"undo", QT_TRANSLATE_NOOP("QObject", "Undo")},
          {"redo", QT_TRANSLATE_NOOP("QObject", "Redo")},
          {"align_left", QT_TRANSLATE_NOOP("QObject", "Align Left")},
          {"align_right", QT_TRANSLATE_NOOP("QObject", "Align Right")},
          {"align_top", QT_TRANSLATE_NOOP("QObject", "Align Top")},
          {"align_bottom", QT_TRANSLATE_NOOP("QObject", "Align Bottom")},
          {"align_center_horizontal", QT_TRANSLATE_NOOP("QObject", "Align Center Horizontal")},
          {"align_center_vertical", QT_TRANSLATE_NOOP("QObject", "Align Center Vertical")},
          {"align_button", QT_TRANSLATE_NOOP("QObject", "Align Objects")},
          {"send_to_back", QT_TRANSLATE_NOOP("QObject", "Send To Back")},
          {"send_backward", QT_TRANSLATE_NOOP("QObject", "Send Backward")},
          {"bring_forward", QT_TRANSLATE_NOOP("QObject", "Bring Forward")},
          {"bring_to_front", QT_TRANSLATE_NOOP("QObject", "Bring To Front")},
          {"move_button", QT_TRANSLATE_NOOP("QObject", "Move Objects")},
          {"grid", QT_TRANSLATE_NOOP("QObject", "Grid")},
          {"snap_to_grid", QT_TRANSLATE_NOOP("QObject", "Snap To Grid")}}},
        {"view", QT_TRANSLATE_NOOP("QObject", "View"),
         {{"previous_view", QT_TRANSLATE_NOOP("QObject", "Previous View")},
          {"next_view", QT_TRANSLATE_NOOP("QObject", "Next View")},
          {"previous_page", QT_TRANSLATE_NOOP("QObject", "Previous Page")},
          {"next_page", QT_TRANSLATE_NOOP("QObject", "Next Page")},
          {"page_counter", QT_TRANSLATE_NOOP("QObject", "Page Counter")},
          {"zoom_out", QT_TRANSLATE_NOOP("QObject", "Zoom Out")},
          {"actual_size", QT_TRANSLATE_NOOP("QObject", "Actual Size")},
          {"combo_zoom", QT_TRANSLATE_NOOP("QObject", "Zoom")},
          {"zoom_in", QT_TRANSLATE_NOOP("QObject", "Zoom In")},
          {"fit_page", QT_TRANSLATE_NOOP("QObject", "Fit Page")},
          {"fit_width", QT_TRANSLATE_NOOP("QObject", "Fit Width")},
          {"toolbars", QT_TRANSLATE_NOOP("QObject", "Toolbars")},
          {"single_page", QT_TRANSLATE_NOOP("QObject", "Single Page")},
          {"continuous_page", QT_TRANSLATE_NOOP("QObject", "Continuous Page")},
          {"facing_pages", QT_TRANSLATE_NOOP("QObject", "Facing Pages")},
          {"rotate_counterclockwise", QT_TRANSLATE_NOOP("QObject", "Rotate 90 degrees Counterclockwise")},
          {"rotate_clockwise", QT_TRANSLATE_NOOP("QObject", "Rotate 90 degrees Clockwise")}}},
        {"find_line_edit", QT_TRANSLATE_NOOP("QObject", "Find"), {{"find_line_edit", QT_TRANSLATE_NOOP("QObject", "Find")}}},
        {"tools", QT_TRANSLATE_NOOP("QObject", "Tools"),
         {{"edit_tools", QT_TRANSLATE_NOOP("QObject", "Edit Tools")},
          {"edit_document", QT_TRANSLATE_NOOP("QObject", "Edit Document")},
          {"edit_text", QT_TRANSLATE_NOOP("QObject", "Edit Text")},
          {"edit_images", QT_TRANSLATE_NOOP("QObject", "Edit Images")},
          {"edit_vector_images", QT_TRANSLATE_NOOP("QObject", "Edit Vector Images")},
          {"edit_forms", QT_TRANSLATE_NOOP("QObject", "Edit Forms")},
          {"hand_tool", QT_TRANSLATE_NOOP("QObject", "Hand Tool")},
          {"select_text", QT_TRANSLATE_NOOP("QObject", "Select Text")},
          {"take_snapshot", QT_TRANSLATE_NOOP("QObject", "Take Snapshot")}}},
        {"forms", QT_TRANSLATE_NOOP("QObject", "Forms"),
         {{"insert_link", QT_TRANSLATE_NOOP("QObject", "Insert Link")},
          {"button", QT_TRANSLATE_NOOP("QObject", "Button")},
          {"check_box", QT_TRANSLATE_NOOP("QObject", "Check Box")},
          {"combo_box", QT_TRANSLATE_NOOP("QObject", "Combo Box")},
          {"text_field", QT_TRANSLATE_NOOP("QObject", "Text Field")},
          {"list_box", QT_TRANSLATE_NOOP("QObject", "List Box")},
          {"radio_button", QT_TRANSLATE_NOOP("QObject", "Radio Button")},
          {"signature", QT_TRANSLATE_NOOP("QObject", "Signature")}}},
        {"objects", QT_TRANSLATE_NOOP("QObject", "Objects"),
         {{"insert_formatted_text", QT_TRANSLATE_NOOP("QObject", "Insert Formatted Text")},
          {"insert_text", QT_TRANSLATE_NOOP("QObject", "Insert Text")},
          {"insert_image", QT_TRANSLATE_NOOP("QObject", "Insert Image")},
          {"line", QT_TRANSLATE_NOOP("QObject", "Line")},
          {"rectangle", QT_TRANSLATE_NOOP("QObject", "Rectangle")},
          {"ellipse", QT_TRANSLATE_NOOP("QObject", "Ellipse")},
          {"pencil", QT_TRANSLATE_NOOP("QObject", "Pencil")},
          {"button_place_initials", QT_TRANSLATE_NOOP("QObject", "Place Initials")}}},
        {"comments", QT_TRANSLATE_NOOP("QObject", "Comments"),
         {{"sticky_note", QT_TRANSLATE_NOOP("QObject", "Sticky Note")},
          {"attach_file_comment", QT_TRANSLATE_NOOP("QObject", "Attach a File as a Comment")},
          {"label", QT_TRANSLATE_NOOP("QObject", "Label")},
          {"highlight_text", QT_TRANSLATE_NOOP("QObject", "Highlight Text")},
          {"draw_comment", QT_TRANSLATE_NOOP("QObject", "Draw Comment Tools")},
          {"measurement_comment", QT_TRANSLATE_NOOP("QObject", "Measurement Tools")},
          {"typewriter", QT_TRANSLATE_NOOP("QObject", "Typewriter")},
          {"callout", QT_TRANSLATE_NOOP("QObject", "Callout")},
          {"button_stamp", QT_TRANSLATE_NOOP("QObject", "Stamp")},
          {"button_show", QT_TRANSLATE_NOOP("QObject", "Comment View")}}},
        {"redaction", QT_TRANSLATE_NOOP("QObject", "Redaction"),
         {{"mark_redaction", QT_TRANSLATE_NOOP("QObject", "Mark for Redaction")},
          {"search_redact", QT_TRANSLATE_NOOP("QObject", "Search And Redact")},
          {"apply_redaction", QT_TRANSLATE_NOOP("QObject", "Apply Redaction")}}},
        {"document", QT_TRANSLATE_NOOP("QObject", "Document"),
         {{"insert_blank_pages", QT_TRANSLATE_NOOP("QObject", "Insert Blank Pages")},
          {"delete_pages", QT_TRANSLATE_NOOP("QObject", "Delete Pages")},
          {"crop_pages", QT_TRANSLATE_NOOP("QObject", "Crop Pages")},
          {"page_layout", QT_TRANSLATE_NOOP("QObject", "Page layout")},
          {"rotate_pages", QT_TRANSLATE_NOOP("QObject", "Rotate Pages")},
          {"extract_pages", QT_TRANSLATE_NOOP("QObject", "Extract Pages...")},
          {"insert_pages", QT_TRANSLATE_NOOP("QObject", "Insert Pages...")},
          {"document_actions", QT_TRANSLATE_NOOP("QObject", "Document Actions")},
          {"document_js", QT_TRANSLATE_NOOP("QObject", "Document JavaScript")},
          {"page_properties", QT_TRANSLATE_NOOP("QObject", "Page Properties")},
          {"ocr", QT_TRANSLATE_NOOP("QObject", "OCR")},
          {"header_footer", QT_TRANSLATE_NOOP("QObject", "Header and Footer")},
          {"watermark", QT_TRANSLATE_NOOP("QObject", "Watermark")},
          {"background", QT_TRANSLATE_NOOP("QObject", "Background")}}},
    };
    return table;
}

}  // namespace

// The order needs a list of its own because a QMap iterates by sorted key: the map would begin
// with "comments", whereas the display begins with "separator".
QStringList& ToolbarCategoryOrder() {
    static QStringList order;
    return order;
}

// The reference is writable and stays valid across refills, as the map object itself is never
// replaced. Iterators and references to single entries do not survive a refill. Nothing here locks
// the table.
QMap<QString, QStringList>& ToolbarCatalogue() {
    static QMap<QString, QStringList> catalogue;
    return catalogue;
}

// Kept apart from the item titles because the keys overlap: "separator" and "find_line_edit" are
// each both a category name and an item id.
QMap<QString, QString>& ToolbarCategoryTitles() {
    static QMap<QString, QString> titles;
    return titles;
}

QMap<QString, QString>& ToolbarItemTitles() {
    static QMap<QString, QString> titles;
    return titles;
}

// Touches the item titles only; category titles stay in their former language until
// InitToolbarCatalogue runs.
void InitToolbarItemTitles() {
    QMap<QString, QString>& titles = ToolbarItemTitles();
    // Clearing first also drops anything that was written through the accessor since the last
    // fill.
    titles.clear();
    for (const CatalogueCategory& category : Categories())
        for (const CatalogueItem& item : category.items)
            titles.insert(QLatin1String(item.id), Translated(item.title));
}

// Fills the ids, the titles and the order in one pass, so the three agree on the set of
// categories. For "redaction" it stores the ids mark_redaction, search_redact and apply_redaction,
// the translated "Redaction", and the tenth place in the order.
void InitToolbarCatalogue() {
    ToolbarCatalogue().clear();
    ToolbarCategoryTitles().clear();
    QStringList order;
    for (const CatalogueCategory& category : Categories()) {
        // Collected in table order, which becomes the display order of the items.
        QStringList ids;
        for (const CatalogueItem& item : category.items)
            ids << QLatin1String(item.id);
        ToolbarCatalogue().insert(QLatin1String(category.name), ids);
        ToolbarCategoryTitles().insert(QLatin1String(category.name), Translated(category.title));
        order << QLatin1String(category.name);
    }
    // The assignment replaces the old order as a whole, so unlike the maps it needs no clearing.
    ToolbarCategoryOrder() = order;
}
