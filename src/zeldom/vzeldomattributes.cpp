// Property definitions, methods and their parameters, enumeration items, ids,
// pragmas and native type names.

#include "zeldom/vzeldomattributes.h"

#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomerrormessage.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomkeyedmaps.h"
#include "zeldom/vzeldomlinewriter.h"
#include "zeldom/vzeldommock.h"
#include "zeldom/vzeldomoutwriter.h"
#include "zeldom/vzeldompaths.h"
#include "zeldom/vzeldomscriptexpression.h"

#include "vyr/core/vregularexpression.h"
#include "vyr/core/vtranslate.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace VZelJS {
namespace Dom {

using namespace Vyr::Literals;

namespace {

using TT = LineWriter::TextAddType;

// A writer into a string for short texts: no comments, indented lines.
struct StringWriter
{
    // The callback captures this and appends to text, so a StringWriter has to stay where it was
    // constructed: a copied or moved one would still write into the first object. text is declared
    // before lw and so exists before the writer that feeds it.
    explicit StringWriter(const VString &fileName)
        : lw([this](VStringView s) { text += s; }, fileName, LineWriterOptions()), ow(lw)
    {
        ow.autoIndent = true;
        ow.suppressComments = true;
    }
    VString text;
    LineWriter lw;
    OutWriter ow;
};

} // namespace

// ---- AttributeInfo

bool AttributeInfo::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    // The chain stops at the first field for which the visitor returns false, and that false is
    // handed on. The derived types call this first and end their own visit when it fails.
    return self.dvValueField(visitor, u"name", name) &&
           self.dvValueField(visitor, u"access", int(access)) &&
           self.dvValueField(visitor, u"typeName", typeName) &&
           self.dvValueField(visitor, u"isReadonly", isReadonly) &&
           self.dvValueField(visitor, u"isList", isList) &&
           self.dvWrapField(visitor, u"comments", comments) &&
           self.dvWrapField(visitor, u"annotations", annotations);
}

void AttributeInfo::updatePathFromOwner(const Path &newPath)
{
    // Annotations keep paths of their own, so they have to be renewed whenever the owner's path
    // changes. The field name has to match the one used in iterateDirectSubpaths and
    // addAnnotation, or the stored paths would point to a field that is not there.
    updatePathFromOwnerQList(annotations, newPath, u"annotations");
}

Path AttributeInfo::addAnnotation(const Path &selfPathFromOwner, const ZelObject &annotation,
                                  ZelObject **aPtr)
{
    return appendUpdatableElementInQList(selfPathFromOwner.withField(u"annotations"), annotations,
                                         annotation, aPtr);
}

// ---- PropertyDefinition

bool PropertyDefinition::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    if (!AttributeInfo::iterateDirectSubpaths(self, visitor))
        return false;
    // The type is given as a reference built from typeName by lookupTypePath, not as a nested
    // value, while isAlias is computed by a call instead of being read from a field.
    if (!(self.dvValueField(visitor, u"isPointer", isPointer) &&
          self.dvValueField(visitor, u"isFinal", isFinal) &&
          self.dvValueField(visitor, u"isAlias", isAlias()) &&
          self.dvValueField(visitor, u"isDefaultMember", isDefaultMember) &&
          self.dvValueField(visitor, u"isRequired", isRequired) &&
          self.dvValueField(visitor, u"read", read) &&
          self.dvValueField(visitor, u"write", write) &&
          self.dvValueField(visitor, u"bindable", bindable) &&
          self.dvValueField(visitor, u"notify", notify) &&
          self.dvReferenceField(visitor, u"type", Paths::lookupTypePath(typeName))))
        return false;
    // Reported only when the name has identifiers attached. The wrapper item is made inside the
    // callback, so it costs nothing unless the callback is run.
    if (nameIdentifiers && !self.dvItemField(visitor, u"nameIdentifiers", [&]() {
            return self.subScriptElementWrapperItem(nameIdentifiers);
        }))
        return false;
    return true;
}

// Writes the declaration up to and including the name; a binding or a line end has to come from
// elsewhere. A required property x of type int gives "required property int x".
void PropertyDefinition::writeOut(const DomItem &, OutWriter &ow) const
{
    LineWriter &lw = ow.lineWriter;
    lw.ensureNewline(1, TT::Spacing);
    // The order of this table is the order in which the modifiers appear in the output, whatever
    // order they had in the source.
    const std::pair<bool, FileLocationRegion> modifiers[] = {
        {isDefaultMember, DefaultKeywordRegion},
        {isFinal, FinalKeywordRegion},
        {isRequired, RequiredKeywordRegion},
        {isReadonly, ReadonlyKeywordRegion},
    };
    for (const auto &[set, region] : modifiers) {
        if (set) {
            ow.writeRegion(region);
            lw.ensureSpace();
        }
    }
    // Without a type name the property keyword is left out too, so what remains is the modifiers
    // followed by the name.
    if (!typeName.isEmpty()) {
        ow.writeRegion(PropertyKeywordRegion);
        lw.ensureSpace();
        // For "list<int>" open is 4: left(5) gives "list<" and mid(5) gives "int>", so the closing
        // bracket is written with the element type. The test open > 0 requires some text before
        // the bracket; anything else is written whole as the type identifier.
        const vsizetype open = typeName.indexOf(u'<');
        if (open > 0 && typeName.endsWith(u'>')) {
            // "list<T>": the comments after the modifier follow its "<".
            ow.regionStart(TypeModifierRegion);
            lw.write(VStringView(typeName).left(open + 1), TT::Normal);
            ow.regionEnd(TypeModifierRegion);
            ow.writeRegion(TypeIdentifierRegion, VStringView(typeName).mid(open + 1));
        } else {
            ow.writeRegion(TypeIdentifierRegion, typeName);
        }
        lw.ensureSpace();
    }
    ow.writeRegion(IdentifierRegion, name);
}

// ---- PropertyInfo

bool PropertyInfo::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return self.dvValueField(visitor, u"propertyDefs", propertyDefs) &&
           self.dvValueField(visitor, u"bindings", bindings);
}

// ---- MethodParameter

bool MethodParameter::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    if (!self.dvValueField(visitor, u"name", name))
        return false;
    // An untyped parameter shows neither type nor typeName, so a visitor has to cope with both
    // being absent.
    if (!typeName.isEmpty()) {
        if (!self.dvReferenceField(visitor, u"type", Paths::lookupTypePath(typeName)))
            return false;
        if (!self.dvValueField(visitor, u"typeName", typeName))
            return false;
    }
    // preCode and postCode are the text to put around a parameter to make it a complete function:
    // "a = 1" becomes "function f(a = 1) {}", which can be parsed as a script by itself.
    if (!(self.dvValueField(visitor, u"isPointer", isPointer) &&
          self.dvValueField(visitor, u"isReadonly", isReadonly) &&
          self.dvValueField(visitor, u"isList", isList) &&
          self.dvWrapField(visitor, u"defaultValue", defaultValue) &&
          self.dvWrapField(visitor, u"value", value) &&
          self.dvValueField(visitor, u"preCode", VString(u"function f("_s)) &&
          self.dvValueField(visitor, u"postCode", VString(u") {}"_s))))
        return false;
    if (!annotations.isEmpty() && !self.dvWrapField(visitor, u"annotations", annotations))
        return false;
    return self.dvWrapField(visitor, u"comments", comments);
}

void MethodParameter::updatePathFromOwner(const Path &newPath)
{
    updatePathFromOwnerQList(annotations, newPath, u"annotations");
}

void MethodParameter::writeOut(const DomItem &self, OutWriter &ow) const
{
    // Prefix style puts the type before the name, as in "int x"; the path below writes "x: int".
    // With the prefix style the rest dots, the default value and the value expression are not
    // written.
    if (typeAnnotationStyle == TypeAnnotationStyle::Prefix) {
        writeOutSignal(self, ow);
        return;
    }
    LineWriter &lw = ow.lineWriter;
    // The parts come in the order dots, name, type, default, as in "x: int = 3". A parameter
    // without a name is written from its value expression instead, and one with neither writes
    // nothing.
    if (!name.isEmpty()) {
        if (isRestElement)
            ow.writeRegion(EllipsisTokenRegion);
        ow.writeRegion(IdentifierRegion, name);
        if (!typeName.isEmpty()) {
            ow.writeRegion(ColonTokenRegion);
            lw.ensureSpace();
            ow.writeRegion(TypeIdentifierRegion, typeName);
        }
        if (defaultValue) {
            lw.ensureSpace();
            ow.writeRegion(EqualTokenRegion);
            lw.ensureSpace();
            // This branch and the one for value are where self is read. writeOutArguments passes
            // an empty DomItem when writesWithoutItem() is true, so that test has to stay false
            // for every parameter that gets here. A new use of self in this function needs the
            // same care.
            self.subOwnerItem(PathEls::Field(u"defaultValue"), defaultValue).writeOut(ow);
        }
    } else if (value) {
        self.subOwnerItem(PathEls::Field(u"value"), value).writeOut(ow);
    }
}

void MethodParameter::writeOutSignal(const DomItem &, OutWriter &ow) const
{
    // The separating space depends on the type, so an untyped parameter starts directly with its
    // name.
    if (!typeName.isEmpty()) {
        ow.writeRegion(TypeIdentifierRegion, typeName);
        ow.lineWriter.ensureSpace();
    }
    ow.writeRegion(IdentifierRegion, name);
}

// ---- MethodInfo

bool MethodInfo::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    if (!AttributeInfo::iterateDirectSubpaths(self, visitor))
        return false;
    if (!self.dvWrapField(visitor, u"parameters", parameters))
        return false;
    if (!self.dvValueField(visitor, u"methodType", int(methodType)))
        return false;
    if (!typeName.isEmpty() &&
        !self.dvReferenceField(visitor, u"type", Paths::lookupTypePath(typeName)))
        return false;
    // The surrounding code exists for methods, not for signals. preCode runs a whole writer and is
    // therefore passed as a callback, whereas postCode is a constant and is passed by value.
    if (methodType == Method) {
        const PathEls::PathComponent preC = PathEls::Field(u"preCode");
        if (!self.dvValueLazy(visitor, preC, [&]() { return preCode(self); }))
            return false;
        if (!self.dvValueField(visitor, u"postCode", postCode(self)))
            return false;
        if (!self.dvValueField(visitor, u"isConstructor", isConstructor))
            return false;
        // Reported only when true; for a method, a missing isGenerator field means false.
        if (isGenerator && !self.dvValueField(visitor, u"isGenerator", isGenerator))
            return false;
    }
    if (returnType && !self.dvWrapField(visitor, u"returnType", returnType))
        return false;
    if (body && !self.dvWrapField(visitor, u"body", body))
        return false;
    return true;
}

void MethodInfo::updatePathFromOwner(const Path &newPath)
{
    // The base class renews the annotations of the method itself; those of the parameters are
    // reached through the parameter list afterwards.
    AttributeInfo::updatePathFromOwner(newPath);
    // Parameters hold no path; their annotations do.
    updatePathFromOwnerQList(parameters, newPath, u"parameters");
}

// Builds the text that opens the function, up to the left brace, so that preCode, the body's code
// and postCode together form one function. For f with parameters a and b, where b defaults to 2,
// it gives "function f(a, b = 2) {". The return type is not part of it.
VString MethodInfo::preCode(const DomItem &self) const
{
    StringWriter w(u"*preCode*"_s);
    // A stand-in item so that none of the method's comments is written.
    const MockObject placeholder(self.pathFromOwner());
    w.ow.itemStart(self.copy(&placeholder));
    w.ow.writeRegion(FunctionKeywordRegion);
    if (isGenerator)
        w.ow.writeRegion(StarTokenRegion);
    w.lw.ensureSpace();
    w.ow.writeRegion(IdentifierRegion, name);
    w.ow.writeRegion(LeftParenthesisRegion);
    bool first = true;
    for (const MethodParameter &p : parameters) {
        if (!first) {
            w.ow.writeRegion(CommaTokenRegion);
            w.lw.ensureSpace();
        }
        first = false;
        // The parameter's own code is taken as it stands and wins over the separate fields; adding
        // the dots or the default as well could write them twice.
        if (p.value) {
            w.lw.write(p.value->code(), TT::Normal);
        } else {
            // Without the parameter as written, its name and default stand in.
            if (p.isRestElement)
                w.lw.write(u"...", TT::Normal);
            w.lw.write(p.name, TT::Normal);
            if (p.defaultValue) {
                w.lw.write(u" = ", TT::Normal);
                w.lw.write(p.defaultValue->code(), TT::Normal);
            }
        }
    }
    w.ow.writeRegion(RightParenthesisRegion);
    w.lw.ensureSpace();
    w.ow.writeRegion(LeftBraceRegion);
    w.ow.itemEnd();
    // The text is read after eof(), because anything the line writer still held back would
    // otherwise be missing from the result.
    w.lw.eof(true);
    return w.text;
}

VString MethodInfo::postCode(const DomItem &) const
{
    // The leading line break keeps the closing brace out of a line comment that may end the body.
    return u"\n}\n"_s;
}

namespace {

// Whether the parameter is written from its names alone: no default value
// or value expression, whose text the script writer would give.
bool writtenFromNames(const MethodParameter &p)
{
    // Prefix style writes type and name alone, so a default or value expression makes no
    // difference here.
    if (p.typeAnnotationStyle == MethodParameter::TypeAnnotationStyle::Prefix)
        return true;
    // A parameter with neither name nor value also passes: it writes nothing, and signature() adds
    // nothing for it but the separator.
    return p.name.isEmpty() ? !p.value : !p.defaultValue;
}

} // namespace

VString MethodInfo::signature(const DomItem &self) const
{
    // Written without comments and simplified: when the parameters are
    // written from their names, the text the writer gives is put together
    // here, a space wherever the writer ensures one.
    if (std::all_of(parameters.cbegin(), parameters.cend(), writtenFromNames)) {
        // This branch has to give the same text as writeOutArguments and writeOutReturnType do
        // without comments. A change to the layout of arguments or of the return type has to be
        // made in both places. An empty parameter list also comes here, since all_of is true for
        // it.
        VString text;
        // A signal without parameters gets no parentheses, while a method without parameters still
        // gets "()", for example "(): int" when it returns int. The name of the method is not part
        // of the signature.
        if (methodType != Signal || !parameters.isEmpty()) {
            text += u'(';
            for (vsizetype i = 0; i < parameters.size(); ++i) {
                const MethodParameter &p = parameters.at(i);
                if (p.typeAnnotationStyle == MethodParameter::TypeAnnotationStyle::Prefix) {
                    if (!p.typeName.isEmpty()) {
                        text += p.typeName;
                        text += u' ';
                    }
                    text += p.name;
                } else if (!p.name.isEmpty()) {
                    if (p.isRestElement)
                        text += u"...";
                    text += p.name;
                    if (!p.typeName.isEmpty()) {
                        text += u": ";
                        text += p.typeName;
                    }
                }
                // The comma depends on the position and not on whether the parameter wrote
                // anything, just as in writeOutArguments.
                if (i + 1 < parameters.size())
                    text += u", ";
            }
            text += u')';
        }
        if (!typeName.isEmpty()) {
            text += u": ";
            text += typeName;
        }
        return text.simplified();
    }
    // At least one parameter has an expression whose text must come from the script writer.
    // simplified() then turns line breaks and runs of spaces into single spaces, so a default laid
    // out over several lines still gives a one-line signature.
    StringWriter w(u"*testStream*"_s);
    w.ow.itemStart(self);
    writeOutArguments(self, w.ow);
    writeOutReturnType(w.ow);
    w.ow.itemEnd();
    w.lw.eof(false);
    return w.text.simplified();
}

void MethodInfo::writeOut(const DomItem &self, OutWriter &ow) const
{
    ow.writeRegion(methodType == Method ? FunctionKeywordRegion : SignalKeywordRegion);
    if (methodType == Method && isGenerator)
        ow.writeRegion(StarTokenRegion);
    ow.lineWriter.ensureSpace();
    ow.writeRegion(IdentifierRegion, name);
    writeOutArguments(self, ow);
    // A signal ends after its arguments: it has no return type or body to write.
    if (methodType == Signal)
        return;
    writeOutReturnType(ow);
    writeOutBody(self, ow);
}

void MethodInfo::writeOutArguments(const DomItem &self, OutWriter &ow) const
{
    // A signal without parameters has no parentheses, unless comments stand
    // between them.
    if (methodType == Signal && parameters.isEmpty() &&
        !ow.hasRegionComments(LeftParenthesisRegion) &&
        !ow.hasRegionComments(RightParenthesisRegion))
        return;
    ow.writeRegion(LeftParenthesisRegion);
    // The items of the field "parameters", made directly, and only for the
    // parameters whose write-out reads them: a parameter item adds only the
    // parameter's comments around its write-out (it shows no annotations).
    // The comma after a parameter is written with that parameter's
    // comments: those after the parameter, then those of its comma.
    const auto writeComma = [&ow] {
        // Closing the main region first brings out the comments that follow the parameter before
        // the comma is written. The item itself must still be open, since the comma's own comments
        // are looked up in it.
        ow.regionEnd(MainRegion);
        ow.writeRegion(CommaTokenRegion);
    };
    Path parametersPath;
    for (vsizetype i = 0; i < parameters.size(); ++i) {
        const MethodParameter &parameter = parameters.at(i);
        const bool last = i + 1 == parameters.size();
        // Both branches give the same layout. This one skips building a path and an item, and it
        // hands writeOut an empty item, which is why the parameter has to say beforehand that it
        // does not read it.
        if (parameter.writesWithoutItem()) {
            ow.itemStart(parameter.comments);
            parameter.writeOut(DomItem(), ow);
            if (!last)
                writeComma();
            ow.itemEnd();
        } else {
            // Made on first need and then reused, so a list in which no parameter needs an item
            // never asks self for its path.
            if (!parametersPath)
                parametersPath = self.pathFromOwner().withField(u"parameters");
            const DomItem p = self.subObjectWrapItem(
                SimpleObjectWrap::fromObjectRef(parametersPath.withIndex(i), parameter));
            if (last) {
                p.writeOut(ow);
            } else {
                // The write-out is split into its steps so that the comma lands after the
                // parameter's text but before the item is closed. The last parameter has no comma
                // and can use the combined call.
                p.writeOutPre(ow);
                if (const DomBase *b = p.base())
                    b->writeOut(p, ow);
                writeComma();
                p.writeOutPost(ow);
            }
        }
        if (last)
            break;
        // Reached after a comma only, so no space stands before the right parenthesis.
        ow.lineWriter.ensureSpace();
    }
    ow.writeRegion(RightParenthesisRegion);
}

void MethodInfo::writeOutReturnType(OutWriter &ow) const
{
    if (typeName.isEmpty())
        return;
    ow.writeRegion(ColonTokenRegion);
    ow.lineWriter.ensureSpace();
    ow.writeRegion(TypeIdentifierRegion, typeName);
}

namespace {

// Whether the text holds nothing but white space and comments.
bool isOnlyWhitespaceAndComments(VStringView text)
{
    // Each branch leaves i on the last character it has dealt with, and the loop's own increment
    // moves past it. An empty text gives true, which makes "{}" an empty body.
    const vsizetype n = text.size();
    for (vsizetype i = 0; i < n; ++i) {
        const VChar c = text.at(i);
        if (c.isSpace())
            continue;
        if (c != u'/' || i + 1 >= n)
            return false;
        if (text.at(i + 1) == u'/') {
            // Stops just before the line break, which the next round skips as white space. In "//
            // a" followed by a new line and "b", i ends on the "a", and the "b" then gives false.
            while (i + 1 < n && text.at(i + 1) != u'\n' && text.at(i + 1) != u'\r')
                ++i;
        } else if (text.at(i + 1) == u'*') {
            const vsizetype end = text.indexOf(u"*/", i + 2);
            if (end < 0)
                return false;
            i = end + 1;
        } else {
            return false;
        }
    }
    return true;
}

// A function without statements gets a body expression without syntax tree
// over just its braces, which the method writes itself. Comments between
// the braces belong to the method's regions and are written by it.
bool isEmptyFunctionBody(const std::shared_ptr<ScriptExpression> &body)
{
    // A missing body gives false, meaning not an empty one, so the caller has to test for null
    // separately.
    if (!body || body->ast())
        return false;
    const VStringView code = body->code().trimmed();
    return code.size() >= 2 && code.front() == u'{' && code.back() == u'}' &&
           isOnlyWhitespaceAndComments(code.mid(1, code.size() - 2));
}

} // namespace

void MethodInfo::writeOutBody(const DomItem &, OutWriter &ow) const
{
    LineWriter &lw = ow.lineWriter;
    const int step = lw.options().formatOptions.indentSize;
    lw.ensureSpace();
    ow.writeRegion(LeftBraceRegion);
    // Raised for the body and lowered again by the same step further down; the two must stay
    // paired, or everything written after the method would be shifted.
    ow.indent += step;
    // The body's item (the field "body") writes no comments of its own: its
    // code is written without building it.
    if (body && !isEmptyFunctionBody(body)) {
        lw.ensureNewline(1, TT::Spacing);
        ow.itemStartWithoutComments();
        body->writeOutCode(ow);
        ow.itemEnd();
    }
    // The comments before the closing brace stand inside the body.
    ow.regionStart(RightBraceRegion);
    // Lowered after the region is started and before the brace is written: comments in front of
    // the brace keep the body's indentation, and the brace lines up with the method. This is also
    // why the brace is written by hand and not with writeRegion, which would leave no room between
    // the two steps.
    ow.indent -= step;
    lw.ensureNewline(1, TT::Spacing);
    lw.write(OutWriter::regionText(RightBraceRegion), TT::Normal);
    ow.regionEnd(RightBraceRegion);
}

// ---- EnumItem

bool EnumItem::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return self.dvValueField(visitor, u"name", m_name) &&
           self.dvValueField(visitor, u"value", m_value) &&
           self.dvWrapField(visitor, u"comments", m_comments);
}

void EnumItem::writeOut(const DomItem &self, OutWriter &ow) const
{
    // The position is the index that ends the item's path. A path that is empty or does not end in
    // an index gives -1, which writeOutAt treats like any position other than the first.
    const Path p = self.pathFromOwner();
    writeOutAt((p && p.last().headKind() == Path::Kind::Index) ? p.last().headIndex(0) : vint64(-1),
               ow);
}

void EnumItem::writeOutAt(vint64 position, OutWriter &ow) const
{
    // The comma is written by the item that follows it, before the line break, so it ends the
    // previous line and no comma trails the last item.
    if (position != 0)
        ow.writeRegion(CommaTokenRegion);
    ow.lineWriter.ensureNewline(1, TT::Spacing);
    ow.writeRegion(IdentifierRegion, m_name);
    // Values that were not given explicitly stay unwritten, although iterateDirectSubpaths reports
    // m_value for them too.
    if (m_valueKind == ValueKind::ExplicitValue) {
        // Whole numbers are written without decimals or exponent: 4294967296 stays as it is, where
        // the 'g' form with six digits would give 4.29497e+09. For 2.5 the rounded text is off by
        // 0.5, more than 1e-10, so the 'g' form is used and gives "2.5".
        VString v = VString::number(m_value, 'f', 0);
        if (std::abs(v.toDouble() - m_value) > 1e-10)
            v = VString::number(m_value, 'g', 6);
        ow.lineWriter.ensureSpace();
        ow.writeRegion(EqualTokenRegion);
        ow.lineWriter.ensureSpace();
        ow.writeRegion(EnumValueRegion, v);
    }
}

// ---- Id

bool Id::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    // The referred object is reported as a reference to its path, so a visitor does not descend
    // into it as though the id contained it.
    return self.dvValueField(visitor, u"name", name) &&
           self.dvReferenceField(visitor, u"referredObject", referredObjectPath) &&
           self.dvWrapField(visitor, u"comments", comments) &&
           self.dvWrapField(visitor, u"annotations", annotations) &&
           self.dvWrapField(visitor, u"value", value);
}

void Id::updatePathFromOwner(const Path &newPath)
{
    updatePathFromOwnerQList(annotations, newPath, u"annotations");
}

Path Id::addAnnotation(const Path &selfPathFromOwner, const ZelObject &annotation, ZelObject **aPtr)
{
    return appendUpdatableElementInQList(selfPathFromOwner.withField(u"annotations"), annotations,
                                         annotation, aPtr);
}

// ---- Pragma

bool Pragma::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return self.dvValueField(visitor, u"name", name) &&
           self.dvValueField(visitor, u"values", VList<VString>(values)) &&
           self.dvWrapField(visitor, u"comments", comments);
}

void Pragma::writeOut(const DomItem &, OutWriter &ow) const
{
    LineWriter &lw = ow.lineWriter;
    lw.ensureNewline(1, TT::Spacing);
    ow.writeRegion(PragmaKeywordRegion);
    lw.ensureSpace();
    ow.writeRegion(IdentifierRegion, name);
    bool first = true;
    for (const VString &v : values) {
        ow.writeRegion(first ? ColonTokenRegion : CommaTokenRegion);
        first = false;
        lw.ensureSpace();
        ow.writeRegion(PragmaValuesRegion, v);
    }
    lw.ensureNewline(1, TT::Spacing);
}

// ---- CppTypeInfo

CppTypeInfo CppTypeInfo::fromString(VStringView target, const ErrorHandler &h)
{
    // The pattern is anchored, so the whole text has to be a list, a map or a plain name, each
    // with an optional star. Names may contain colons but no angle brackets, which means that
    // nested containers such as "VList<VList<int>>" do not match.
    const VRegularExpression re(VRegularExpression::anchoredPattern(VStringView(
        u"VList<(?<list>[a-zA-Z_0-9:]+) *(?<listPtr>\\*?)>|VMap< *(?<mapKey>[a-zA-Z_0-9:]+) *, "
        u"*(?<mapValue>[a-zA-Z_0-9:]+) *(?<mapPtr>\\*?)>|(?<baseType>[a-zA-Z_0-9:]+) "
        u"*(?<ptr>\\*?)")));
    const VRegularExpressionMatch m = re.match(target);
    CppTypeInfo res;
    if (!m.hasMatch()) {
        DomItem::myResolveErrors()
            .error(
                vTranslate("CppTypeInfo", "Unexpected complex CppType %1").arg(target.toString()))
            .handle(h);
        // After reporting the error the caller gets a default-constructed result, with no base
        // type taken from the text.
        return res;
    }
    // The plain form is assumed first; for a list or a map these captures are empty and the
    // branches below overwrite both fields.
    res.baseType = m.captured(u"baseType");
    res.isPointer = !m.captured(u"ptr").isEmpty();
    // isPointer describes the element, not the list: "VList<Foo*>" gives isList, base type Foo and
    // isPointer true.
    if (!m.captured(u"list").isEmpty()) {
        res.isList = true;
        res.baseType = m.captured(u"list");
        res.isPointer = !m.captured(u"listPtr").isEmpty();
    }
    if (!m.captured(u"mapValue").isEmpty()) {
        res.isMap = true;
        // Another key type is reported but does not stop the work: "VMap<int, Foo*>" raises the
        // error and still returns isMap with base type Foo and isPointer true. The key type itself
        // is not kept in the result.
        if (m.captured(u"mapKey") != VStringView(u"VString")) {
            DomItem::myResolveErrors()
                .error(vTranslate("CppTypeInfo",
                                  "Unexpected complex CppType %1 (map with non VString key)")
                           .arg(target.toString()))
                .handle(h);
        }
        res.baseType = m.captured(u"mapValue");
        res.isPointer = !m.captured(u"mapPtr").isEmpty();
    }
    return res;
}

} // namespace Dom
} // namespace VZelJS
