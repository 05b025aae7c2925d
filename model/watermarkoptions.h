// Settings of a watermark or a background, and the placing values derived from them.
#pragma once

#include <QColor>
#include <QString>

// What placing a decoration on a page needs.
struct DecorationPlacement {
    QString filePath;        // file sources only
    int filePage = 0;        // 1-based; file sources only
    float opacity = 0.0f;    // 0 to 1; file sources only
    int rotation = 0;        // degrees
    int scale = 0;           // percent of the page
    int relativeScale = 0;   // scale relative to the page
    int fileScale = 0;       // percent; 100 keeps a file source at its own size
    double verticalDistance = 0.0;
    double horizontalDistance = 0.0;
    int verticalAlignment = 0;    // 0 top, 1 centre, 2 bottom
    int horizontalAlignment = 0;  // 0 left, 1 centre, 2 right
    bool fromFile = false;
    // Appearance flags: a decoration hidden on paper or on screen goes into a layer that the
    // printing or the viewing switches off; keep print position is marked in its tag.
    bool showWhenPrinting = false;
    bool showOnScreen = false;
    bool keepPrintPosition = false;
    bool behindPage = false;  // first in the page's object list
};

// Fields shared by watermarks and backgrounds, in their stored order.
struct DecorationOptionsBase {
    QString name;
    bool fromFile = false;
    QString filePath;
    int filePageNumber = 1;
    int rotation = 0;
    int opacity = 100;
    int scale = 100;
    bool scaleRelative = false;
    int fileScale = 100;
    double verticalDistance = 0.0;
    double horizontalDistance = 0.0;
    int verticalAlignment = 1;
    int horizontalAlignment = 1;
    bool showPrint = true;
    bool showScreen = true;
    bool background = false;

    bool SharedFieldsEqual(const DecorationOptionsBase& other) const;
    // The placement of these settings (watermark and background alike).
    DecorationPlacement ToPlacement() const;
};

struct BackgroundOptions : DecorationOptionsBase {
    QColor color = QColor(Qt::white);

    bool operator==(const BackgroundOptions& other) const {
        return SharedFieldsEqual(other) && color == other.color;
    }
    bool operator!=(const BackgroundOptions& other) const { return !(*this == other); }
};

struct WatermarkOptions : DecorationOptionsBase {
    double fontSize = 0.0;  // 0 is taken as 10
    QString text;
    QColor fontColor = QColor(Qt::black);
    QString fontName;
    bool fontUnderline = false;
    bool keepPrintPosition = false;

    // Applies to background settings too: only the shared fields are read.
    static DecorationPlacement ToPlacement(const DecorationOptionsBase& options) { return options.ToPlacement(); }
    DecorationPlacement ToPlacement() const { return DecorationOptionsBase::ToPlacement(); }

    bool operator==(const WatermarkOptions& other) const;
    bool operator!=(const WatermarkOptions& other) const { return !(*this == other); }
};
