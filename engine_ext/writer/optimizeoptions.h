// Settings of an image optimisation run (Save Optimized, Optimize Scanned Pages), handed by the
// page view to each image shape.
#pragma once

struct OptimizeOptions {
    bool optimiseColour = false;
    bool optimiseMono = false;
    // 0 none, 1 grayscale, 2 black and white; read by the page view.
    int grayMode = 0;
    int jpegQuality = 80;
    // Colour images: 1 JPEG, 0 uncompressed (Flate in the writer).
    int colourFormat = 1;
    // Black-and-white images: 5 CCITT Group 4, 3 JBIG2 (the writer's lossy flag), 0 lossless.
    int monoFormat = 5;
    int colourDpi = 150;
    int monoDpi = 300;
};

// The recompression options of Optimize Scanned Pages (those of an optimised save), handed by
// the controller to each page's clean-up of its scanned images.
struct ScanCleanupOptions : OptimizeOptions {};
