/*
 * Compares decoration settings and turns them into the values needed to place a decoration on a
 * page. The comparison is split in two: the shared part covers the base fields, and the watermark
 * operator adds its own. A field added to either struct must join its comparison, or two differing
 * settings would count as equal.
 */
#include "model/watermarkoptions.h"

bool DecorationOptionsBase::SharedFieldsEqual(const DecorationOptionsBase& o) const {
    return name == o.name && fromFile == o.fromFile && filePath == o.filePath && filePageNumber == o.filePageNumber &&
           rotation == o.rotation && opacity == o.opacity && scale == o.scale && scaleRelative == o.scaleRelative &&
           fileScale == o.fileScale && verticalDistance == o.verticalDistance &&
           horizontalDistance == o.horizontalDistance && verticalAlignment == o.verticalAlignment &&
           horizontalAlignment == o.horizontalAlignment && showPrint == o.showPrint && showScreen == o.showScreen &&
           background == o.background;
}

DecorationPlacement DecorationOptionsBase::ToPlacement() const {
    DecorationPlacement p;
    p.rotation = rotation;
    p.scale = scale;
    p.relativeScale = scaleRelative ? 1 : 0;
    p.fileScale = fileScale;
    p.verticalDistance = verticalDistance;
    p.horizontalDistance = horizontalDistance;
    p.verticalAlignment = verticalAlignment;
    p.horizontalAlignment = horizontalAlignment;
    p.fromFile = fromFile;
    p.behindPage = background;
    p.showWhenPrinting = showPrint;
    p.showOnScreen = showScreen;
    // File sources only: percent becomes a fraction, so 50 gives 0.5. For text or colour the
    // placement keeps its defaults, opacity 0 included, so readers must check fromFile first.
    if (fromFile) {
        p.filePath = filePath;
        p.filePage = filePageNumber;
        p.opacity = float(opacity) / 100.0f;
    }
    return p;
}

// Numbers are compared exactly, without a tolerance.
bool WatermarkOptions::operator==(const WatermarkOptions& o) const {
    return SharedFieldsEqual(o) && fontSize == o.fontSize && text == o.text && fontColor == o.fontColor &&
           fontName == o.fontName && fontUnderline == o.fontUnderline && keepPrintPosition == o.keepPrintPosition;
}
