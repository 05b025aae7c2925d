// Byte stream for PDF content the system writes itself, the page stream of the XPS writer,
// and in-memory JPEG encoding.
#pragma once

#include <QByteArray>
#include <QRectF>
#include <QSizeF>
#include <QVector>
#include <memory>

class QBuffer;
class QIODevice;
class QTemporaryFile;

// The byte stream's real form: up to nine significant digits with trailing zeros kept, no
// exponent, followed by one space ("0.250000000 ", "12.2500000 ", "-3 " for an integer
// value such as -3.0, "0 " for NaN).
QByteArray RealToString(double value);

class PdfByteStream {
public:
    // Data above this size move to a temporary file when file backing is on.
    static constexpr qint64 kMaxMemorySize = 100000000;
    // Copy size when moving the data to the file.
    static constexpr qint64 kChunkSize = 10000000;

    // Appends to the caller's array (file backing off).
    explicit PdfByteStream(QByteArray* array, bool fileBacking = false);
    // Writes into an array of its own.
    explicit PdfByteStream(bool fileBacking = false);
    virtual ~PdfByteStream();
    PdfByteStream(const PdfByteStream&) = delete;
    PdfByteStream& operator=(const PdfByteStream&) = delete;

    PdfByteStream& operator<<(char c);
    PdfByteStream& operator<<(const char* s);
    PdfByteStream& operator<<(const QByteArray& bytes);
    // Decimal digits ("-" first when negative) and one space.
    PdfByteStream& operator<<(int value);
    // RealToString form.
    PdfByteStream& operator<<(double value);
    PdfByteStream& operator<<(const PdfByteStream& other);

    // The device holding the data (the buffer, or the temporary file once the data moved).
    QIODevice* Stream() const;
    // Every byte written so far.
    QByteArray ReadAll() const;
    qint64 Size() const;
    bool IsFileBacked() const { return m_pFile != nullptr; }
    // Path of the temporary file; empty while the data are in memory.
    QString FileName() const;

private:
    void Write(const char* data, qint64 size);
    void MoveToFile();

    QByteArray m_OwnArray;
    QByteArray* m_pArray;
    std::unique_ptr<QBuffer> m_pBuffer;
    std::unique_ptr<QTemporaryFile> m_pFile;
    bool m_bFileBacking;
    bool m_bFileFailed = false;
};

// Page content of the XPS-to-PDF writer with the objects it uses.
class PdfPage : public PdfByteStream {
public:
    struct GraphicsState {
        int objectNumber;
        double fillAlpha;
        double strokeAlpha;
    };

    PdfPage();

    // Places image object `objectNumber` with the width and height given (upside-down pixel
    // rows turned upright) and lists it once.
    void StreamImage(int width, int height, int objectNumber);

    QVector<uint> images;
    QVector<GraphicsState> graphicsStates;
    QVector<uint> patterns;
    QVector<uint> fonts;
    QVector<uint> annotations;
    QSizeF pageSize{-1, -1};
    QRectF pageBox;
    int fillAlpha = 255;
    int strokeAlpha = 255;
    int writerState = 0;
};

// JPEG data of packed 8-bit RGB rows (3 bytes a pixel, no padding) at the given quality;
// empty when the encoder fails.
QByteArray EncodeJpegToMemory(const unsigned char* pixels, int width, int height, int quality);
