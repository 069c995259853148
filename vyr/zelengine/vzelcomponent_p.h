#pragma once

// Private data of VZelComponent and VZelEngine. The compilation unit is the
// one vCompileZelFile made for the component's document; tests compare it
// with a unit the compiler makes on its own.

#include "vyr/core/vhash.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vurl.h"
#include "vyr/zelcompiler/vkilncompileddata.h"
#include "vyr/zelengine/vzelcomponent.h"

#include <memory>

namespace ZelIR {
class Document;
}

namespace VZelEngineInternal {
struct DocumentPlan;
}

class VZelEnginePrivate
{
public:
    VStringList importPaths;
    // Compiled document types by cleaned path.
    VHash<VString, std::shared_ptr<VZelEngineInternal::DocumentPlan>> documents;
};

// Records that `engine` created `object` (for vZelEngine).
void vZelRecordCreatedObject(VObject *object, VZelEngine *engine);

class VZelComponentPrivate
{
public:
    static VZelComponentPrivate *get(VZelComponent *component)
    {
        return component ? component->d_func() : nullptr;
    }

    VZelEngine *engine = nullptr;
    VUrl url;
    VZelComponent::Status status = VZelComponent::Null;
    VString errorString;
    // The document's compilation unit; null until a compile succeeded.
    std::shared_ptr<const VKiln::CompiledData::CompilationUnit> compilationUnit;
    std::shared_ptr<VZelEngineInternal::DocumentPlan> plan;
};
