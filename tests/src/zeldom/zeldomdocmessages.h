#pragma once

// The texts of the messages recorded for a document: in its environment's
// record of it and in the document itself.

#include "zeldom/vzeldomerrormessage.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vstringlist.h"

#include <memory>

namespace ZelDomTest {

inline VStringList documentMessages(const std::shared_ptr<VZelJS::Dom::DomEnvironment> &env,
                                    const std::shared_ptr<VZelJS::Dom::ZelFile> &file)
{
    using namespace VZelJS::Dom;
    VStringList res;
    DomItem(env)
        .copy(env->zelFileWithPath(file->canonicalFilePath()))
        .iterateErrors(
            [&res](const DomItem &, const ErrorMessage &m) {
                res.append(m.message);
                return true;
            },
            true);
    return res;
}

} // namespace ZelDomTest
