#pragma once

// The DOM's tree of source locations, in memory: nodes made by path, stored
// regions and the full region they widen, walks over the tree, and nodes and
// records reached through items.

#include "vyr/core/vobject.h"

class TestFileLocations : public VObject
{
    V_OBJECT(TestFileLocations, VObject)

public:
    TestFileLocations() = default;

private:
    void InfoDOMAPI();
    void NodeAPI();
    void NodeDOMAPI();
    void createEnsureFind();
    void visitTree();
    void addRegion();
    void treeOf();

    V_META_BEGIN
    V_SLOT(InfoDOMAPI)
    V_SLOT(NodeAPI)
    V_SLOT(NodeDOMAPI)
    V_SLOT(createEnsureFind)
    V_SLOT(visitTree)
    V_SLOT(addRegion)
    V_SLOT(treeOf)
    V_META_END
};
