/*
 * Computes the Hue, Saturation, Color and Luminosity blend modes, for one colour or for a whole
 * image. Colours are converted to channels from 0 to 1, given a new saturation or luminosity by
 * the helpers, pulled back into range and rounded to bytes. The image function applies this
 * wherever a visible source pixel lies over a backdrop pixel that is not fully transparent, and
 * weights the result by the backdrop's alpha. Source alpha is passed through, because the caller
 * still composites the image.
 */
#include "engine/render/cpdf_blend.h"

#include <algorithm>

#include "engine/page/cpdf_graphicstates.h"

namespace {

// Channels as 0..1.
struct Rgb {
    double r, g, b;
};

// The weights add up to 1, so adding d to all three channels raises the result by exactly d;
// SetLum relies on this.
double Lum(const Rgb& c) {
    return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
}

// Pulls channels outside 0..1 towards the luminosity l, which stays the same. (1.2, 0.5, 0.1) has
// l = 0.666 and becomes about (1, 0.562, 0.312). l, n and x are taken before the loop because it
// overwrites c.
Rgb ClipColour(Rgb c) {
    const double l = Lum(c);
    const double n = std::min({c.r, c.g, c.b});
    const double x = std::max({c.r, c.g, c.b});
    for (double* v : {&c.r, &c.g, &c.b}) {
        if (n < 0 && l - n > 1e-12)
            *v = l + (*v - l) * l / (l - n);
        if (x > 1 && x - l > 1e-12)
            *v = l + (*v - l) * (1 - l) / (x - l);
    }
    return c;
}

Rgb SetLum(const Rgb& c, double l) {
    const double d = l - Lum(c);
    return ClipColour(Rgb{c.r + d, c.g + d, c.b + d});
}

double Sat(const Rgb& c) {
    return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
}

Rgb SetSat(const Rgb& c, double s) {
    double v[3] = {c.r, c.g, c.b};
    int order[3] = {0, 1, 2};
    // Sorts channel indices, not values, so the references below write back to the right channels.
    // With s = 0.3, (0.8, 0.2, 0.4) becomes (0.3, 0, 0.1).
    std::sort(order, order + 3, [&](int a, int b) { return v[a] < v[b]; });
    double& mn = v[order[0]];
    double& mid = v[order[1]];
    double& mx = v[order[2]];
    if (mx > mn) {
        // The middle channel must be computed first, as the next lines overwrite the maximum and
        // minimum it is scaled by.
        mid = (mid - mn) * s / (mx - mn);
        mx = s;
    } else {
        mid = mx = 0;
    }
    mn = 0;
    return Rgb{v[0], v[1], v[2]};
}

}  // namespace

void BlendNonSeparableColour(int blendType, const int backdrop[3], const int source[3], int out[3]) {
    const Rgb cb{backdrop[0] / 255.0, backdrop[1] / 255.0, backdrop[2] / 255.0};
    const Rgb cs{source[0] / 255.0, source[1] / 255.0, source[2] / 255.0};
    Rgb r = cs;
    switch (blendType) {
        case FXDIB_BLEND_HUE:
            r = SetLum(SetSat(cs, Sat(cb)), Lum(cb));
            break;
        case FXDIB_BLEND_SATURATION:
            r = SetLum(SetSat(cb, Sat(cs)), Lum(cb));
            break;
        case FXDIB_BLEND_COLOR:
            r = SetLum(cs, Lum(cb));
            break;
        case FXDIB_BLEND_LUMINOSITY:
            r = SetLum(cb, Lum(cs));
            break;
        default:
            break;
    }
    auto byte = [](double v) { return int(std::max(0.0, std::min(1.0, v)) * 255 + 0.5); };
    out[0] = byte(r.r);
    out[1] = byte(r.g);
    out[2] = byte(r.b);
}

QImage BlendNonSeparable(const QImage& source, const QImage& backdrop, const QPoint& at, int blendType) {
    // The range test relies on the four modes having consecutive values from HUE to LUMINOSITY.
    if (blendType < FXDIB_BLEND_HUE || blendType > FXDIB_BLEND_LUMINOSITY || source.isNull())
        return QImage();
    QImage src =
        source.format() == QImage::Format_ARGB32 ? source : source.convertToFormat(QImage::Format_ARGB32);
    QImage out(src.size(), QImage::Format_ARGB32);
    if (out.isNull())
        return out;
    const QRect backRect = backdrop.rect();
    // These formats store a pixel as one QRgb and can be read straight from the scan line; others
    // go through the slower pixel().
    const bool direct = backdrop.format() == QImage::Format_RGB32 ||
                        backdrop.format() == QImage::Format_ARGB32 ||
                        backdrop.format() == QImage::Format_ARGB32_Premultiplied;
    for (int y = 0; y < src.height(); ++y) {
        const QRgb* s = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        QRgb* d = reinterpret_cast<QRgb*>(out.scanLine(y));
        const int by = at.y() + y;
        const QRgb* b = direct && by >= 0 && by < backdrop.height()
                            ? reinterpret_cast<const QRgb*>(backdrop.constScanLine(by))
                            : nullptr;
        for (int x = 0; x < src.width(); ++x) {
            const QRgb cs = s[x];
            const int as = qAlpha(cs);
            const int bx = at.x() + x;
            if (as == 0 || !backRect.contains(bx, by)) {
                d[x] = cs;
                continue;
            }
            QRgb cb = b ? b[bx] : backdrop.pixel(bx, by);
            // The alpha byte of RGB32 carries no meaning and is set to opaque. Premultiplied
            // colours are divided by their alpha, as the blend works on plain ones.
            if (backdrop.format() == QImage::Format_RGB32)
                cb |= 0xFF000000;
            else if (backdrop.format() == QImage::Format_ARGB32_Premultiplied)
                cb = qUnpremultiply(cb);
            const int ab = qAlpha(cb);
            if (ab == 0) {
                d[x] = cs;
                continue;
            }
            const int back[3] = {qRed(cb), qGreen(cb), qBlue(cb)};
            const int fore[3] = {qRed(cs), qGreen(cs), qBlue(cs)};
            int mixed[3];
            BlendNonSeparableColour(blendType, back, fore, mixed);
            // Adding 127 rounds to the nearest value: f = 200, m = 100 and ab = 128 give 38327 /
            // 255 = 150.
            auto mix = [&](int f, int m) { return (f * (255 - ab) + m * ab + 127) / 255; };
            d[x] = qRgba(mix(fore[0], mixed[0]), mix(fore[1], mixed[1]), mix(fore[2], mixed[2]), as);
        }
    }
    return out;
}
