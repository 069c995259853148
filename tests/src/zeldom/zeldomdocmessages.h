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

// One text per message, as `format` writes it (by default the message alone).
template<class Format>
VStringList documentMessages(const std::shared_ptr<VZelJS::Dom::DomEnvironment> &env,
                             const std::shared_ptr<VZelJS::Dom::ZelFile> &file, Format format)
{
    using namespace VZelJS::Dom;
    VStringList res;
    DomItem(env)
        .copy(env->zelFileWithPath(file->canonicalFilePath()))
        .iterateErrors(
            [&res, &format](const DomItem &, const ErrorMessage &m) {
                res.append(format(m));
                return true;
            },
            true);
    return res;
}

inline VStringList documentMessages(const std::shared_ptr<VZelJS::Dom::DomEnvironment> &env,
                                    const std::shared_ptr<VZelJS::Dom::ZelFile> &file)
{
    return documentMessages(env, file,
                            [](const VZelJS::Dom::ErrorMessage &m) { return m.message; });
}

} // namespace ZelDomTest
