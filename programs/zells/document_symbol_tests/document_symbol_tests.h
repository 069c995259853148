#pragma once

// The outline builder in-process: the symbols assembled for a document built
// in memory, the name, kind and detail of single elements, and the
// reorganisation that moves enumerations and inline components under the
// objects that contain them.

#include "lsp/vlspnavigation.h"

#include "zeldom/vzeldomconstants.h"
#include "zeldom/vzeldomitem.h"

#include "vyr/core/vlist.h"
#include "vyr/core/vobject.h"

class document_symbol_tests : public VObject
{
    V_OBJECT(document_symbol_tests, VObject)

private:
    void assembleSymbolsForZelFile();
    void symbolNameOf();
    void symbolKindOf();
    void tryGetDetailOf();
    void reorganizeForOutlineView();

    // A document with one main component (an id, a root object with a
    // property definition, three bindings, two methods and two children) and
    // an inline component holding an enumeration of two values.
    VZelJS::Dom::DomItem fakeZelFileItem();
    VList<VLspSpecification::DocumentSymbol> expectedSymbolsOfFakeZelFile();
    static VLspSpecification::DocumentSymbol
    fakeSymbol(VZelJS::Dom::DomType type, VList<VLspSpecification::DocumentSymbol> &&children = {});

    V_META_BEGIN
    V_SLOT(assembleSymbolsForZelFile)
    V_SLOT(symbolNameOf)
    V_SLOT(symbolKindOf)
    V_SLOT(tryGetDetailOf)
    V_SLOT(reorganizeForOutlineView)
    V_META_END
};
