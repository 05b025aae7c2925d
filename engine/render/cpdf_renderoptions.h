// Options of one render: colour mode, option flags and the optional-content context.
#pragma once

#include <atomic>
#include <cstdint>

class CPDF_OCContext;

// Option flag bits.
constexpr uint32_t RENDER_CLEARTYPE = 0x1;
constexpr uint32_t RENDER_NO_NATIVETEXT = 0x20;
constexpr uint32_t RENDER_FORCE_HALFTONE = 0x40;
constexpr uint32_t RENDER_NOTEXTSMOOTH = 0x10000000;
constexpr uint32_t RENDER_NOPATHSMOOTH = 0x20000000;
constexpr uint32_t RENDER_NOIMAGESMOOTH = 0x40000000;
constexpr uint32_t RENDER_LIMITEDIMAGECACHE = 0x80000000;

// Caller-side flags of the render entries.
constexpr int FPDF_ANNOT = 0x01;
constexpr int FPDF_LCD_TEXT = 0x02;
constexpr int FPDF_NO_NATIVETEXT = 0x04;
constexpr int FPDF_GRAYSCALE = 0x08;
constexpr int FPDF_RENDER_LIMITEDIMAGECACHE = 0x200;
constexpr int FPDF_RENDER_FORCEHALFTONE = 0x400;
constexpr int FPDF_PRINTING = 0x800;
constexpr int FPDF_RENDER_NO_SMOOTHTEXT = 0x10000000;
constexpr int FPDF_RENDER_NO_SMOOTHIMAGE = 0x20000000;
constexpr int FPDF_RENDER_NO_SMOOTHPATH = 0x40000000;

class CPDF_RenderOptions {
public:
    enum ColorMode { RENDER_COLOR_NORMAL = 0, RENDER_COLOR_GRAY = 1, RENDER_COLOR_TWOCOLOR = 2 };

    // Sets colour mode, option bits and additional flags from caller-side flags.
    void SetFromCallerFlags(int flags, uint32_t foreBGR = 0, uint32_t backBGR = 0);
    // Applies the colour mode to an 0xAARRGGBB colour.
    uint32_t TranslateColor(uint32_t argb) const;

    int m_ColorMode = RENDER_COLOR_NORMAL;
    uint32_t m_ForeColor = 0xFF000000;  // ARGB
    uint32_t m_BackColor = 0xFFFFFFFF;  // ARGB
    uint32_t m_Flags = RENDER_CLEARTYPE;
    uint32_t m_AddFlags = 0;
    bool m_bPrinting = false;
    // Optional-content visibility (not owned). Null: the document's default configuration for
    // View, or for Print when m_bPrinting is set.
    const CPDF_OCContext* m_pOCContext = nullptr;
    // Set from another thread to stop a render between objects.
    const std::atomic<bool>* m_pCancel = nullptr;
};
