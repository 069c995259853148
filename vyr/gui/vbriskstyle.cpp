/*
 * Keeps one process-wide style name behind a mutex, so threads may read and replace it
 * concurrently.
 */
#include "vyr/gui/vbriskstyle.h"

#include "vyr/core/vunavailablefacility.h"
#include "vyr/gui/vbriskwindow.h"

#include <mutex>

namespace {
std::mutex styleMutex;
VString selectedStyle;
} // namespace

VString VBriskStyle::name()
{
    // The returned copy is made before the lock is released.
    std::lock_guard lock(styleMutex);
    return selectedStyle;
}

void VBriskStyle::setStyle(const VString &style)
{
    std::lock_guard lock(styleMutex);
    selectedStyle = style;
}

bool VBriskStyle::isDefaultStyle(const VString &style)
{
    // An empty name does not count as the default.
    return style == VString(u"Default");
}

VStringList VBriskStyle::builtInStyles()
{
    vUnavailableFacility("controls styles", vBriskUnavailableReason);
    return VStringList();
}
