// pardeel-tiff.so (see convert/tiff/tiffkit.h): the TIFF conversions with libtiff. Every symbol
// but its entry stays inside the module.
#include "convert/tiff/bmptotiff.h"
#include "convert/tiff/multipagetiff.h"
#include "convert/tiff/tiffkit.h"
#include "convert/tiff/tiffsupport.h"
#include "convert/tiff/tifftopdf.h"

extern "C" __attribute__((visibility("default"))) const TiffKitFunctions* PardeelTiffKit() {
    static const TiffKitFunctions functions = [] {
        TiffKitFunctions f;
        f.setLogSink = &tiffsupport::SetLogSink;
        f.convertTiffToPdf = &ConvertTiffToPdf;
        f.countTiffPages = &CountTiffPages;
        f.openMultipageTiff = &OpenMultipageTiff;
        f.appendTiffToMultipage = &AppendTiffToMultipage;
        f.closeMultipageTiff = &CloseMultipageTiff;
        f.convertBmpToTiff = &ConvertBmpToTiff;
        f.libraryVersion = [] { return TIFFGetVersion(); };
        return f;
    }();
    return &functions;
}
