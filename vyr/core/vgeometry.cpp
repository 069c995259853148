// Debug forms of the geometry values (vpoint.h, vsize.h, vrect.h).

#include "vyr/core/vdebug.h"
#include "vyr/core/vpoint.h"
#include "vyr/core/vrect.h"
#include "vyr/core/vsize.h"

// The point (3, 4) is written as VPoint(3,4). The saver is made before nospace() changes the
// stream's state.
VDebug operator<<(VDebug debug, const VPoint &point)
{
    VDebugStateSaver saver(debug);
    debug.nospace() << "VPoint(" << point.x() << ',' << point.y() << ')';
    return debug;
}

VDebug operator<<(VDebug debug, const VPointF &point)
{
    VDebugStateSaver saver(debug);
    debug.nospace() << "VPointF(" << point.x() << ',' << point.y() << ')';
    return debug;
}

// Unlike the points, a size has a blank after its comma: VSize(640, 480).
VDebug operator<<(VDebug debug, const VSize &size)
{
    VDebugStateSaver saver(debug);
    debug.nospace() << "VSize(" << size.width() << ", " << size.height() << ')';
    return debug;
}

// Position first, then the size joined by an x: VRect(10,20 640x480).
VDebug operator<<(VDebug debug, const VRect &rect)
{
    VDebugStateSaver saver(debug);
    debug.nospace() << "VRect(" << rect.x() << ',' << rect.y() << ' ' << rect.width() << 'x'
                    << rect.height() << ')';
    return debug;
}
