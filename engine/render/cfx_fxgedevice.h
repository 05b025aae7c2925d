// The bitmap device: renders into a CFX_DIBitmap with Qt's raster engine.
#pragma once

#include <memory>

#include "engine/render/fx_renderdevice.h"

class CFX_FxgeDevice : public CFX_RenderDevice {
public:
    CFX_FxgeDevice();
    ~CFX_FxgeDevice() override;

    // Renders into a caller's bitmap (kept by the caller). False for a format that cannot be
    // painted on (1-bit, paletted).
    bool Attach(CFX_DIBitmap* bitmap);
    // Renders into a bitmap of its own (zeroed); false when the size is refused.
    bool Create(int width, int height, FXDIB_Format format);
    CFX_DIBitmap* GetOwnedBitmap() const { return m_pOwned.get(); }

private:
    std::unique_ptr<CFX_DIBitmap> m_pOwned;
};
