#pragma once

// VZelEngine: the declarative engine for non-visual documents.
//
// An engine holds the import paths and the documents it has compiled; a
// VZelComponent made on it loads one document and creates objects from it.
// What a document may hold is the subset described in vzelcomponent.h;
// anything else leaves the component not ready, with an error string that
// names the construct. Documents that need the scene graph, visual types or
// controls cannot be served: the engine raises the unavailable-facility skip
// (vyr/core/vunavailablefacility.h) naming the module.
//
// An engine and its components live on one thread. The engine must outlive
// its components; the objects it creates are owned by their callers.
//
//     VZelEngine engine;
//     VZelComponent component(&engine, VUrl::fromLocalFile(path));
//     std::unique_ptr<VObject> object(component.create());

#include "vyr/core/vobject.h"
#include "vyr/core/vstringlist.h"

#include <memory>

class VZelEnginePrivate;

class VZelEngine : public VObject
{
    V_OBJECT(VZelEngine, VObject)

public:
    explicit VZelEngine(VObject *parent = nullptr);
    ~VZelEngine() override;

    // Folders searched for modules, in order: the added paths (the last
    // added first), then the installed modules (VLibraryInfo::ZelImportsPath).
    VStringList importPathList() const;
    void addImportPath(const VString &path);
    void setImportPathList(const VStringList &paths);

    // Forgets the documents compiled so far; components loaded already keep
    // theirs.
    void clearComponentCache();

    VZelEnginePrivate *d_func() const { return d.get(); }

private:
    std::unique_ptr<VZelEnginePrivate> d;
};

// The engine whose component created `object`, or created the nearest of its
// parents that a component created; null for objects no component made and
// once that engine is destroyed. Objects a document creates find the engine
// to make further components on through it.
VZelEngine *vZelEngine(const VObject *object);
