/*
 * Empties the environment's reference cache under the lock that mutex() returns.
 */
#include "zeldom/vzeldomtop.h"

#include <mutex>

namespace VZelJS {
namespace Dom {

void DomEnvironment::clearReferenceCache()
{
    std::lock_guard<std::mutex> lock(mutex());
    m_referenceCache.clear();
}

} // namespace Dom
} // namespace VZelJS
