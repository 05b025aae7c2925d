// Services the page view's placing tools reach through small interfaces, because the subsystems
// that provide them sit above the page view: the stamp builder, the measurement panel and the
// image clean-up of recognised words. Each is installed once by its owner; without one, the
// tool that needs it does nothing.
#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>

class CPDF_Document;
class CPDF_FormObject;

// Opens stamp and initials files and turns one of their pages into a form object of the page's
// document.
class StampSource {
public:
    virtual ~StampSource() = default;
    // The stamp file with its dynamic fields filled with the display name and the user text;
    // null when it cannot be read.
    virtual std::unique_ptr<CPDF_Document> LoadDynamicStamp(const QString& path, const QString& displayName,
                                                            const QString& userText) = 0;
    // A form object of the given page of the stamp document within area (points), made for the
    // target document and turned by the page rotation (quarter turns); null when there is no
    // such page.
    virtual std::unique_ptr<CPDF_FormObject> CreateStampFormObject(CPDF_Document* stamp, int pageIndex,
                                                                   const QRectF& area, CPDF_Document* target,
                                                                   int rotation) = 0;
    // The size in points of the page, empty when there is none.
    virtual QSizeF PageSize(CPDF_Document* stamp, int pageIndex) = 0;
};
void SetStampSource(StampSource* source);
StampSource* GetStampSource();

// The measurement panel: shows the values while a measurement is drawn and gives its label.
class MeasurementPanel {
public:
    virtual ~MeasurementPanel() = default;
    virtual void SetCursorPosition(const QPointF& point) = 0;
    virtual void UpdateDistance(const QPointF& from, const QPointF& to) = 0;
    virtual void UpdatePerimeter(const QList<QPointF>& points) = 0;
    virtual void UpdateArea(const QList<QPointF>& points, double zoom) = 0;
    virtual QString GetLabelText() = 0;
    // The value shown beside a distance while it is drawn.
    virtual QString GetValueText() const { return QString(); }
};

// One word of a recognition job.
struct OcrWordRecord {
    double fontSize = 0;
    bool editable = false;  // shown as visible text and erased from the page image
    // The word was read upright on the page as it is stored, not as its rotation shows it: the
    // rectangle and baseline are in the unturned page's view coordinates, and the text runs
    // along the page's own x axis.
    bool unturned = false;
};

// A page image prepared for recognition: the index of the shape it came from and its pixels.
struct OcrImage {
    int index = -1;
    QImage image;
};

// Erases the text strokes from a copy of a word's pixels; the returned image is drawn in place of
// the word. Without one the word's pixels stay as they are.
using TextInpainter = std::function<QImage(const QImage&)>;
void SetTextInpainter(TextInpainter inpainter);
TextInpainter GetTextInpainter();
