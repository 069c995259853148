/*
 * Stores and prints the pixel size; a rejected size keeps the previous one: 42, then 0, stays 42.
 */
#include "vyr/gui/vfont.h"

#include "vyr/core/vdebug.h"

void VFont::setPixelSize(int pixelSize)
{
    if (pixelSize > 0)
        m_pixelSize = pixelSize;
}

VDebug operator<<(VDebug debug, const VFont &font)
{
    VDebugStateSaver saver(debug);
    debug.nospace() << "VFont(" << font.pixelSize() << " px)";
    return debug;
}
