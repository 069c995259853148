#pragma once

// The common base of the elements of a script expression's element tree.
// Script elements are shown with the shape ScriptElement; the item handle
// reaches them through a ScriptElementDomWrapper.

#include "zeldom/vzeldombase.h"

namespace VZelJS {
namespace Dom {

class ScriptElement : public DomElement
{
public:
    using DomElement::DomElement;
    DomKind domKind() const override { return DomKind::ScriptElement; }
};

} // namespace Dom
} // namespace VZelJS
