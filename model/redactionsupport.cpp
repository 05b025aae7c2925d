/*
 * Checks that the redaction overlay's font can be found, and strips page entries that are kept
 * apart from the page content.
 */
#include "model/redactionsupport.h"

#include <QCoreApplication>
#include <QFont>

#include "app/settings/globalsettings.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine_ext/fontmatching/fontmatching.h"

QString RedactionOverlayFontProblem() {
    GlobalSettings* settings = GlobalSettings::Instance();
    // The font matters only when overlay text is switched on and not empty.
    if (!GlobalSettings::GetRedactedOverlayText(settings) || GlobalSettings::GetRedactedText(settings).isEmpty())
        return QString();
    const QString family = GlobalSettings::GetRedactedFontName(settings);
    if (!FontFileForQFont(QFont(family)).isEmpty())
        return QString();
    return QCoreApplication::translate("QPDFDocument",
                                       "The overlay text cannot be drawn: no font file was found for \"%1\". "
                                       "Choose another font in Redaction Properties.")
        .arg(family);
}

void DropRedactedPageExtras(CPDF_Dictionary* pageDict) {
    if (!pageDict)
        return;
    // Both entries hold data made from the earlier page, which redacting the content does not
    // change.
    pageDict->RemoveAt("Thumb");
    pageDict->RemoveAt("PieceInfo");
}
