#pragma once

// ZeltypesReader: turns a type description into the components of its file
// item. Every described type becomes one ZeltypesComponent with one object
// per meta revision (major * 256 + minor of each export's version), highest
// first, each object's prototype the next lower one, the lowest one's the
// native type it derives from; its exports name the object of their revision.
//
//   auto file = std::make_shared<ZeltypesFile>(path, code, lastModified);
//   ZeltypesReader(DomItem(...file item...)).parse();   // once

#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomerrormessage.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldompath.h"

#include "vyr/core/vlist.h"
#include "vyr/core/vmap.h"
#include "vyr/zelcompiler/vzeljsexportedscope.h"
#include "vyr/zelcompiler/vzeljsmetaenum.h"
#include "vyr/zelcompiler/vzeljsmetamethod.h"
#include "vyr/zelcompiler/vzeljsmetaproperty.h"
#include "vyr/zelcompiler/vzeljsscope.h"

#include <memory>

namespace VZelJS {
namespace Dom {

class ZeltypesFile;

class ZeltypesReader
{
public:
    explicit ZeltypesReader(const DomItem &zeltypesFile);

    // Reads the file's text and stores a component per type; sets and
    // returns the file's validity (whether the text read without error).
    bool parse();

    void insertComponent(const VZelJSScopeConstHandle &scope, const VList<VZelJS::Export> &exports);
    void insertProperty(const VZelJSScope::ConstPtr &scope, const VZelJSMetaProperty &property,
                        VMap<int, ZelObject> &objects);
    void insertSignalOrMethod(const VZelJSMetaMethod &method, VMap<int, ZelObject> &objects);
    EnumDecl enumFromMetaEnum(const VZelJSMetaEnum &metaEnum);
    // Completes the message (file, path), hands it to the default handler
    // and stores it in the file.
    void addError(ErrorMessage &&message);

private:
    std::shared_ptr<ZeltypesFile> m_zeltypesFile;
    DomItem m_zeltypesFileItem;
    Path m_currentPath;
};

} // namespace Dom
} // namespace VZelJS
