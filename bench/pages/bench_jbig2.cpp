// JBIG2 (the optimised save's encoder) against CCITT Group 4 on 300-dpi "scanned" pages: text
// lines drawn at 300 dpi and thresholded to one bit, with a little speckle. Prints the bytes of
// each and the ratio (goal at most 1.0), and the encoding times.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <random>

#include "engine/parser/filters/fx_filters.h"
#include "libs/jbig2/jbig2encoder.h"

namespace {

// The seed feeds one generator for both the choice of words and the speckle, so each page main
// asks for (seeds 0 to 2) has its own text and noise. The size, 2480 by 3508 pixels, is A4 at 300
// dpi.
QImage ScannedPage(int seed) {
    QImage page(2480, 3508, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    QFont font("DejaVu Serif");
    font.setPixelSize(42);
    p.setFont(font);
    p.setPen(Qt::black);
    std::mt19937 random(seed);
    const char* words[] = {"page", "organisation", "combine", "the", "scanned", "document", "of", "a", "letter",
                           "and", "its", "reply", "with", "numbers", "1234", "figures"};
    for (int line = 0; line < 70; ++line) {
        QString text;
        while (text.size() < 90)
            text += QString::fromLatin1(words[random() % 16]) + ' ';
        // The baselines run from 300 to 300 + 69 * 44 = 3336, so all 70 lines stay within the 3508
        // rows.
        p.drawText(240, 300 + line * 44, text);
    }
    p.end();
    QImage mono = page.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    // On a one-bit image setPixel takes an index into the colour table, not a colour. Points may
    // coincide, so 3000 is the upper limit of the speckle.
    for (int i = 0; i < 3000; ++i)
        mono.setPixel(int(random() % 2480), int(random() % 3508), 1);
    return mono;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    size_t jbig2Total = 0, g4Total = 0;
    double jbig2Seconds = 0, g4Seconds = 0;
    for (int n = 0; n < 3; ++n) {
        const QImage mono = ScannedPage(n);
        // Rows with 1 = black.
        const int w = mono.width(), h = mono.height();
        const size_t stride = size_t(w + 7) / 8;
        std::vector<uint8_t> rows(stride * h, 0);
        // Reading the grey value of each pixel keeps the packing independent of the image's colour
        // table order. The leftmost pixel goes into the highest bit: x = 10 sets 0x20 in byte 1 of
        // its row.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (qGray(mono.pixel(x, y)) < 128)
                    rows[stride * y + x / 8] |= uint8_t(0x80 >> (x % 8));
        // Drawing and packing stay outside the timed spans, and both encoders get the same rows.
        auto t0 = std::chrono::steady_clock::now();
        const std::vector<uint8_t> jbig2 = Jbig2Encoder::EncodeGenericEmbedded(rows.data(), w, h, stride);
        auto t1 = std::chrono::steady_clock::now();
        const std::vector<uint8_t> g4 = FX_CCITTG4Encode(FX_ByteSpan(rows), w, h, false);
        auto t2 = std::chrono::steady_clock::now();
        jbig2Total += jbig2.size();
        g4Total += g4.size();
        jbig2Seconds += std::chrono::duration<double>(t1 - t0).count();
        g4Seconds += std::chrono::duration<double>(t2 - t1).count();
        printf("page %d: JBIG2 %zu bytes, G4 %zu bytes, ratio %.2f\n", n + 1, jbig2.size(), g4.size(),
               double(jbig2.size()) / double(g4.size()));
    }
    // The final ratio divides the summed sizes, so larger pages weigh more than in a mean of the
    // page ratios.
    printf("total: JBIG2 %zu bytes in %.3f s, G4 %zu bytes in %.3f s, ratio %.2f (goal <= 1.0)\n", jbig2Total,
           jbig2Seconds, g4Total, g4Seconds, double(jbig2Total) / double(g4Total));
    return 0;
}
