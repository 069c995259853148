// Bindings and their values.

#include "zeldom/vzeldomattributes.h"

#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomkeyedmaps.h"
#include "zeldom/vzeldomlinewriter.h"
#include "zeldom/vzeldomlogging.h"
#include "zeldom/vzeldomoutwriter.h"
#include "zeldom/vzeldomscriptexpression.h"

#include "vyr/core/vlogging.h"

#include <utility>

namespace VZelJS {
namespace Dom {

using namespace Vyr::Literals;

namespace {

// The last dot-separated part of a name (empty after a final dot).
VStringView lastNamePart(VStringView name)
{
    // A name without a dot gives -1 and comes back whole. In "anchors.left" the dot is at 7, so
    // mid(8) gives "left".
    const vsizetype dot = name.lastIndexOf(VChar(u'.'));
    return dot < 0 ? name : name.mid(dot + 1);
}

// A signal handler's name: "on", any underscores, then an upper-case letter.
bool isHandlerName(VStringView name)
{
    if (!name.startsWith(VStringView(u"on")))
        return false;
    // Index 2 is just past "on". "on_Clicked" moves on to 3 and finds "C", while "once" stops at
    // the lower-case "c". "on" and "on__" run to the end, where the size test keeps at() from
    // reading past the name.
    vsizetype i = 2;
    while (i < name.size() && name.at(i) == u'_')
        ++i;
    return i < name.size() && name.at(i).isUpper();
}

// The item of a binding's value below the binding's item self.
DomItem valueItemOf(const DomItem &self, BindingValueKind kind, const ZelObject *object,
                    const std::shared_ptr<ScriptExpression> &scriptExpression,
                    const VList<ZelObject> &array)
{
    // BindingValue and Binding store their values differently but share this choice. The kind
    // alone decides which argument is read, so an emptied object left behind by an assignment does
    // not show up as a value.
    switch (kind) {
    case BindingValueKind::Object:
        return self.copy(object);
    case BindingValueKind::ScriptExpression:
        return self.subOwnerItem(PathEls::Field(u"value"), scriptExpression);
    case BindingValueKind::Array:
        // The list's path is the binding's path plus "value", the same place
        // Binding::updatePathFromOwner gives the objects of the array. The two must stay in step.
        return self.subListItem(
            List::fromVListRef<ZelObject>(self.pathFromOwner().withField(u"value"), array,
                                          [](const DomItem &list, const PathEls::PathComponent &,
                                             const ZelObject &o) { return list.copy(&o); }));
    case BindingValueKind::Empty:
        break;
    }
    // An empty value gives a default-made item, not an error, so callers have to test what they
    // got, as writeOut does with as<ZelObject>().
    return DomItem();
}

} // namespace

// ---- BindingValue

BindingValue::BindingValue(const BindingValue &o)
    : kind(o.kind), object(o.object ? std::make_unique<ZelObject>(*o.object) : nullptr),
      scriptExpression(o.scriptExpression), array(o.array)
{}

// An object already held is assigned in place, so its address stays the same. If the other has
// none, this one ends up with a default ZelObject and not with null. Whether there is an object
// value must therefore be read from kind, not from the pointer.
BindingValue &BindingValue::operator=(const BindingValue &o)
{
    if (this == &o)
        return *this;
    kind = o.kind;
    if (object)
        *object = o.object ? *o.object : ZelObject();
    else if (o.object)
        object = std::make_unique<ZelObject>(*o.object);
    scriptExpression = o.scriptExpression;
    array = o.array;
    return *this;
}

BindingValue::~BindingValue() = default;

DomItem BindingValue::value(const DomItem &self) const
{
    return valueItemOf(self, kind, object.get(), scriptExpression, array);
}

// newPath is the path of the value itself and is handed on unchanged, whereas
// Binding::updatePathFromOwner gets the binding's path and adds "value". An Object kind must come
// with its object set.
void BindingValue::updatePathFromOwner(const Path &newPath)
{
    switch (kind) {
    case BindingValueKind::Object:
        object->updatePathFromOwner(newPath);
        break;
    case BindingValueKind::Array:
        updatePathFromOwnerQList(array, newPath);
        break;
    default:
        break;
    }
}

// The object stays allocated and is emptied, as in the assignment above. The script expression is
// shared, so reset() gives up this reference and other holders keep theirs.
void BindingValue::clearValue()
{
    kind = BindingValueKind::Empty;
    if (object)
        *object = ZelObject();
    scriptExpression.reset();
    array.clear();
}

// ---- Binding

namespace {

// The tag of a binding's rare-field block: the binding type in bit 0, the
// value's kind in bits 1-2, stored so that a tag of 0 is a normal binding
// without value.
constexpr unsigned emptyKindBits = unsigned(BindingValueKind::Empty);

// The XOR turns Empty into 0 and the shift leaves bit 0 to the type, so an on-binding without
// value is just bit 0. The kind has two bits, so its values must stay within 0 to 3.
constexpr unsigned tagOf(BindingType type, BindingValueKind kind)
{
    return unsigned(type) | ((unsigned(kind) ^ emptyKindBits) << 1);
}

constexpr BindingType typeOfTag(unsigned tag)
{
    return BindingType(tag & 1u);
}

// A second XOR with the same bits undoes the first: tag 0 gives 0 ^ emptyKindBits, which is Empty
// again.
constexpr BindingValueKind kindOfTag(unsigned tag)
{
    return BindingValueKind(((tag >> 1) & 3u) ^ emptyKindBits);
}

// The constructor that takes just a name sets no tag and depends on this.
static_assert(tagOf(BindingType::Normal, BindingValueKind::Empty) == 0);
// These two check that neither part spills into the other: the kind survives with the type bit
// set, and the type survives next to a kind.
static_assert(kindOfTag(tagOf(BindingType::OnBinding, BindingValueKind::Object)) ==
              BindingValueKind::Object);
static_assert(typeOfTag(tagOf(BindingType::OnBinding, BindingValueKind::Array)) ==
              BindingType::OnBinding);

} // namespace

Binding::Rare::Rare() = default;

// The object is cloned, so a copied block does not share its ZelObject with the source; a null one
// stays null.
Binding::Rare::Rare(const Rare &o)
    : object(o.object ? std::make_unique<ZelObject>(*o.object) : nullptr), array(o.array),
      annotations(o.annotations), comments(o.comments), bindingIdentifiers(o.bindingIdentifiers)
{}

Binding::Rare &Binding::Rare::operator=(const Rare &o)
{
    if (this == &o)
        return *this;
    // Same rule as in BindingValue: an object held here is overwritten or emptied in place, not
    // freed, so the pointer may be set although the value is of another kind.
    if (o.object) {
        if (object)
            *object = *o.object;
        else
            object = std::make_unique<ZelObject>(*o.object);
    } else if (object) {
        *object = ZelObject();
    }
    array = o.array;
    annotations = o.annotations;
    comments = o.comments;
    bindingIdentifiers = o.bindingIdentifiers;
    return *this;
}

Binding::Rare::~Rare() = default;

Binding::Binding(const VString &name) : m_name(name) {}

// The tag is set with an empty kind first, so the type is right even when value is null. takeValue
// then changes the kind through setValueKind, which reads the type back from this tag.
Binding::Binding(const VString &name, std::unique_ptr<BindingValue> value, BindingType bindingType)
    : m_name(name)
{
    m_rare.setTag(tagOf(bindingType, BindingValueKind::Empty));
    if (value)
        takeValue(std::move(*value));
}

// The expression is a member of the binding itself, so a script binding needs no rare block, just
// the tag. The kind is ScriptExpression even for a null pointer, which is why writeOutValue tests
// the pointer.
Binding::Binding(const VString &name, const std::shared_ptr<ScriptExpression> &value,
                 BindingType bindingType)
    : m_name(name), m_scriptExpression(value)
{
    m_rare.setTag(tagOf(bindingType, BindingValueKind::ScriptExpression));
}

Binding::Binding(const VString &name, const VList<ZelObject> &value, BindingType bindingType)
    : m_name(name)
{
    m_rare.edit().array = value;
    m_rare.setTag(tagOf(bindingType, BindingValueKind::Array));
}

Binding::Binding(const VString &name, const ZelObject &value, BindingType bindingType)
    : m_name(name)
{
    m_rare.edit().object = std::make_unique<ZelObject>(value);
    m_rare.setTag(tagOf(bindingType, BindingValueKind::Object));
}

Binding::Binding(const VString &name, const VString &code, BindingType bindingType)
    : Binding(name,
              std::make_shared<ScriptExpression>(
                  code, ScriptExpression::ExpressionType::BindingExpression, 0,
                  preCodeForName(name), postCodeForName(name)),
              bindingType)
{}

Binding::Binding(const Binding &o) = default;

Binding::Binding(Binding &&o) noexcept = default;

Binding &Binding::operator=(const Binding &o)
{
    if (this == &o)
        return *this;
    m_name = o.m_name;
    m_scriptExpression = o.m_scriptExpression;
    Rare *mine = m_rare.ifHeld();
    // Assigning Rare() runs Rare::operator= with a source that has no object, so the object is
    // reset where it is. Annotations, comments and identifiers are cleared too, which matches the
    // other binding, as it holds no block.
    if (!o.m_rare.isHeld() && mine && mine->object && o.valueKind() != BindingValueKind::Empty) {
        // The other's value is a script: the object held stays, emptied.
        *mine = Rare();
        // Assigning the block's content does not touch the tag, so type and kind are taken over
        // separately.
        m_rare.setTag(o.m_rare.tag());
    } else {
        m_rare = o.m_rare;
    }
    return *this;
}

Binding &Binding::operator=(Binding &&o) noexcept = default;

Binding::~Binding() = default;

BindingType Binding::bindingType() const
{
    return typeOfTag(m_rare.tag());
}

void Binding::setBindingType(BindingType t)
{
    m_rare.setTag(tagOf(t, valueKind()));
}

// Changes the tag alone and keeps the type. The caller has to bring the stored value into line, as
// takeValue and setValue do.
void Binding::setValueKind(BindingValueKind kind)
{
    static_assert(HeldAside<Rare>::TagMask >= 7,
                  "the binding's type and value kind fit in the tag");
    m_rare.setTag(tagOf(bindingType(), kind));
}

void Binding::takeValue(BindingValue &&value)
{
    setValueKind(value.kind);
    m_scriptExpression = std::move(value.scriptExpression);
    // A script value moved into a binding without a block leaves it without one. When a block is
    // held, the move happens even for a null object, which frees the old object instead of leaving
    // it beside the new value. The array follows the same rule.
    if (value.object || m_rare.isHeld())
        m_rare.edit().object = std::move(value.object);
    if (!value.array.isEmpty() || m_rare.isHeld())
        m_rare.edit().array = std::move(value.array);
}

const VList<ZelObject> &Binding::annotations() const
{
    return m_rare.get().annotations;
}

const RegionComments &Binding::comments() const
{
    return m_rare.get().comments;
}

// Asks for a writable block even if the caller just reads; use the const overload for reading.
RegionComments &Binding::comments()
{
    return m_rare.edit().comments;
}

const ScriptElementVariant &Binding::bindingIdentifiers() const
{
    return m_rare.get().bindingIdentifiers;
}

// An empty variant is written only over a held block; without one there is nothing to clear.
// setAnnotations works the same way.
void Binding::setBindingIdentifiers(const ScriptElementVariant &v)
{
    if (v || m_rare.isHeld())
        m_rare.edit().bindingIdentifiers = v;
}

VString Binding::preCodeForName(VStringView name)
{
    // For "anchors.left" this gives "VyrObject{", a line break, two spaces and "left: ". Together
    // with the closing brace of postCodeForName it makes the expression the one property of a
    // complete object.
    return u"VyrObject{\n  "_s + lastNamePart(name) + u": "_s;
}

VString Binding::postCodeForName(VStringView)
{
    return u"\n}\n"_s;
}

bool Binding::isSignalHandler() const
{
    return isHandlerName(lastNamePart(m_name));
}

BindingValueKind Binding::valueKind() const
{
    return kindOfTag(m_rare.tag());
}

// The kind is tested because the block can still hold an emptied object after an assignment.
const ZelObject *Binding::objectValue() const
{
    return valueKind() == BindingValueKind::Object ? m_rare.get().object.get() : nullptr;
}

// Goes through ifHeld, so asking for the object does not create a block.
ZelObject *Binding::objectValue()
{
    Rare *rare = m_rare.ifHeld();
    return rare && valueKind() == BindingValueKind::Object ? rare->object.get() : nullptr;
}

const VList<ZelObject> *Binding::arrayValue() const
{
    return valueKind() == BindingValueKind::Array ? &m_rare.get().array : nullptr;
}

VList<ZelObject> *Binding::arrayValue()
{
    // takeValue makes no block for an empty array, so an Array kind can exist without one; edit()
    // then supplies it.
    return valueKind() == BindingValueKind::Array ? &m_rare.edit().array : nullptr;
}

std::shared_ptr<ScriptExpression> Binding::scriptExpressionValue() const
{
    return valueKind() == BindingValueKind::ScriptExpression ? m_scriptExpression : nullptr;
}

void Binding::setValue(std::unique_ptr<BindingValue> value)
{
    if (value) {
        takeValue(std::move(*value));
        return;
    }
    // A null value clears the binding but keeps its type. Unlike BindingValue::clearValue this
    // frees the object; the block stays, with its comments and annotations.
    setValueKind(BindingValueKind::Empty);
    m_scriptExpression.reset();
    if (Rare *rare = m_rare.ifHeld()) {
        rare->object.reset();
        rare->array.clear();
    }
}

DomItem Binding::valueItem(const DomItem &self) const
{
    const Rare &rare = m_rare.get();
    return valueItemOf(self, valueKind(), rare.object.get(), m_scriptExpression, rare.array);
}

void Binding::setAnnotations(const VList<ZelObject> &annotations)
{
    if (!annotations.isEmpty() || m_rare.isHeld())
        m_rare.edit().annotations = annotations;
}

// A false from a step means the visitor wants to stop and must be returned at once. The value,
// preCode and postCode are passed as lambdas, so a visitor looking for another field does not pay
// for building them.
bool Binding::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    if (!self.dvValueField(visitor, u"name", m_name))
        return false;
    if (!self.dvValueField(visitor, u"isSignalHandler", isSignalHandler()))
        return false;
    if (!self.dvItemField(visitor, u"value", [&]() { return valueItem(self); }))
        return false;
    if (!self.dvValueField(visitor, u"bindingType", int(bindingType())))
        return false;
    if (!self.dvWrapField(visitor, u"comments", comments()))
        return false;
    const PathEls::PathComponent preC = PathEls::Field(u"preCode");
    if (!self.dvValueLazy(visitor, preC, [&]() { return preCodeForName(m_name); }))
        return false;
    const PathEls::PathComponent postC = PathEls::Field(u"postCode");
    if (!self.dvValueLazy(visitor, postC, [&]() { return postCodeForName(m_name); }))
        return false;
    // This field is named only when identifiers are set; the other fields are visited even if
    // empty.
    if (bindingIdentifiers() && !self.dvItemField(visitor, u"bindingIdentifiers", [&]() {
            return self.subScriptElementWrapperItem(bindingIdentifiers());
        }))
        return false;
    return self.dvWrapField(visitor, u"annotations", annotations());
}

void Binding::updatePathFromOwner(const Path &newPath)
{
    // Only an object or a list of them has paths below the binding.
    Rare *rare = m_rare.ifHeld();
    if (!rare)
        return;
    // For a binding at path P an object value moves to P.value and array elements go below it,
    // while annotations go below P.annotations whatever the value's kind.
    if (valueKind() == BindingValueKind::Object && rare->object)
        rare->object->updatePathFromOwner(newPath.withField(u"value"));
    else if (valueKind() == BindingValueKind::Array)
        updatePathFromOwnerQList(rare->array, newPath.withField(u"value"));
    updatePathFromOwnerQList(rare->annotations, newPath, u"annotations");
}

Path Binding::addAnnotation(const Path &selfPathFromOwner, const ZelObject &annotation,
                            ZelObject **aPtr)
{
    // selfPathFromOwner must be the binding's own path, so that the new annotation lands where
    // updatePathFromOwner would put it.
    return appendUpdatableElementInQList(selfPathFromOwner.withField(u"annotations"),
                                         m_rare.edit().annotations, annotation, aPtr);
}

void Binding::writeOut(const DomItem &self, OutWriter &ow) const
{
    ow.lineWriter.ensureNewline(1, LineWriter::TextAddType::Spacing);
    if (bindingType() == BindingType::Normal) {
        ow.writeRegion(IdentifierRegion, m_name);
        ow.writeRegion(ColonTokenRegion);
        ow.lineWriter.ensureSpace();
        writeOutValue(self, ow);
        return;
    }
    // An on-binding is written by its object, which puts the target name into its own header. Any
    // other value gives a null pointer here and ends in the warning, with nothing written after
    // the line break.
    const DomItem v = valueItem(self);
    if (const ZelObject *o = v.as<ZelObject>()) {
        // The object's writeOut is called directly because it needs the target name, so the item's
        // pre and post steps have to be called around it by hand.
        v.writeOutPre(ow);
        // The object writes the binding's "on" and its target name.
        ow.takeOuterRegionComments(OnTokenRegion, OnTokenRegion);
        // The binding keeps the comments of the name under IdentifierRegion, but the object writes
        // that name as OnTargetRegion. Both calls must come before o->writeOut, which writes these
        // regions.
        ow.takeOuterRegionComments(IdentifierRegion, OnTargetRegion);
        o->writeOut(v, ow, m_name);
        v.writeOutPost(ow);
        return;
    }
    vCWarning(writeOutLog).noquote().nospace()
        << "On Binding requires an ZelObject Value, not " << domTypeToString(v.internalKind())
        << " at " << self.canonicalPath().toString();
}

void Binding::writeOutValue(const DomItem &self, OutWriter &ow) const
{
    if (valueKind() == BindingValueKind::ScriptExpression) {
        // What the value item would write: a script expression item has no
        // region comments nor annotations, and its code is written without
        // the item, which is not built.
        ow.itemStartWithoutComments();
        if (const std::shared_ptr<ScriptExpression> &expression = m_scriptExpression)
            expression->writeOutCode(ow);
        // Pairs with the start above even if the expression is null and no code was written.
        ow.itemEnd();
        return;
    }
    if (valueKind() == BindingValueKind::Array) {
        // What the list item writes (List::writeOut, not compact), read from
        // the array: the list shows each object as an item on the binding's
        // own owner and path, made here without the list item. The list
        // keeps no comments of its own: its brackets are written with the
        // binding's.
        const VList<ZelObject> &array = m_rare.get().array;
        // Two objects give "[", the first object on its own line, a comma, the second on its own
        // line, and "]" on a new line. An empty array skips the line breaks and gives "[]".
        ow.writeRegion(LeftBracketRegion);
        const int indentSize = ow.lineWriter.options().formatOptions.indentSize;
        ow.indent += indentSize;
        for (vsizetype i = 0; i < array.size(); ++i) {
            if (i > 0) {
                ow.writeRegion(CommaTokenRegion);
                ow.lineWriter.ensureSpace(LineWriter::TextAddType::Spacing);
            }
            ow.lineWriter.ensureNewline(1, LineWriter::TextAddType::Spacing);
            // Makes the same item as the list's lambda in valueItemOf, so each object is written
            // with the path it has in the tree.
            self.copy(&array.at(i)).writeOut(ow);
        }
        if (!array.isEmpty())
            ow.lineWriter.ensureNewline(1, LineWriter::TextAddType::Spacing);
        ow.indent -= indentSize;
        ow.writeRegion(RightBracketRegion);
        return;
    }
    // Script expressions and arrays have returned by now; their cases below just keep the switch
    // complete.
    const DomItem v = valueItem(self);
    switch (valueKind()) {
    case BindingValueKind::Object:
    case BindingValueKind::ScriptExpression:
        v.writeOut(ow);
        return;
    case BindingValueKind::Array:
        return;
    case BindingValueKind::Empty:
        break;
    }
    vCWarning(writeOutLog).noquote().nospace() << "Writing of empty binding " << m_name;
    // An empty pair of braces stands in for the value, so the name and colon already written by
    // writeOut are not left without one.
    ow.writeRegion(LeftBraceRegion);
    ow.writeRegion(RightBraceRegion);
}

} // namespace Dom
} // namespace VZelJS
