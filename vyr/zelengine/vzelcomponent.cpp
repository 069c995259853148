/*
 * Turns a document's source into live objects in two stages, planning and building. Loading
 * compiles the text, then the Planner resolves type names, evaluates the constant bindings and
 * records the outcome as a tree of ObjectPlans under a DocumentPlan; whatever would need
 * JavaScript to run is refused there with a position. Creating walks that tree with the Builder,
 * base documents first, so one load can serve many creations. Plans of base documents are shared
 * through the engine's table by path, while property places (slots) agreed during planning let the
 * Builder store values without looking names up. A load must end in Ready before a create call
 * gives an object.
 */
#include "vyr/zelengine/vzelcomponent.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vunavailablefacility.h"
#include "vyr/gui/vfont.h"
#include "vyr/zel/vzeljsast.h"
#include "vyr/zelcompiler/vzeljscompiler.h"
#include "vyr/zelcompiler/vzeljsimporter.h"
#include "vyr/zelengine/vzelcomponent_p.h"
#include "vyr/zelengine/vzelengine.h"
#include "vyr/zelengine/vzelobject.h"
#include "vyr/zelengine/vzeltyperegistry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

using namespace Vyr::StringLiterals;
using namespace VZelJS::AST;

namespace VZelEngineInternal {

// A value of a constant expression.
struct Constant
{
    // Only the field belonging to `kind` has a meaning. The setters below change `kind` and their
    // own field but may leave an older `number` or `boolean` behind, so check `kind` before
    // reading a field.
    enum Kind { Undefined, Null, Bool, Number, String, Object };
    Kind kind = Undefined;
    bool boolean = false;
    double number = 0;
    VString text;
    // Kept in written order, and a name written twice is held twice.
    std::vector<std::pair<VString, Constant>> members; // of an object literal
};

struct Where
{
    vuint32 line = 0;
    vuint32 column = 0;
};

struct ObjectPlan;
struct DocumentPlan;

// A list a plan appends to while it is made and only reads afterwards: a
// vector, without the check for a shared copy that every change of a VList
// makes. Plans are never copied.
template<class T> class PlanList : public std::vector<T>
{
public:
    // Hides the unsigned size of std::vector, so that sizes compare and subtract with the signed
    // positions used here, where -1 means "not found".
    vsizetype size() const { return vsizetype(std::vector<T>::size()); }
    bool isEmpty() const { return this->empty(); }
    // There is no bounds check: `i` must lie between 0 and size() - 1.
    const T &at(vsizetype i) const { return (*this)[size_t(i)]; }
    void append(T &&value) { this->push_back(std::move(value)); }
    void append(const T &value) { this->push_back(value); }
    // `other` must be a different list, since inserting a vector's own range into itself is
    // undefined.
    void append(const PlanList &other) { this->insert(this->end(), other.begin(), other.end()); }
    void reserve(vsizetype count) { std::vector<T>::reserve(size_t(count)); }
};

// Where a binding's value goes.
struct Target
{
    // The kind decides which other fields count: Declared goes by `slot`, Native and Extension go
    // by `setter`, ObjectName needs neither. None is how lookup() reports that no such property
    // exists.
    enum Kind { None, Declared, Native, Extension, ObjectName };
    Kind kind = None;
    VString typeName; // declared type, or the setter's parameter type
    // The word after WRITE in the native property's attributes. It is empty for a property without
    // one, which checkWritable() refuses.
    VString setter;
    // Of a declared property: its place in the created object.
    vsizetype slot = -1;
};

// One binding, ready to be carried out. If `object` is set, the Builder makes that object and
// assigns it, and `value` is not looked at; otherwise `value` is what gets assigned.
struct Assignment
{
    VString property;
    // When this is set, `value` stays as the expression gave it and is converted to the member's
    // type by setValueTypeMember() at build time.
    VString subProperty; // of a grouped value-type binding
    Target target;
    VVariant value; // converted to the target's type
    // What `value` was converted to (or, for an object, the kind of the
    // declared type, under which an object converts to itself).
    VZelPropertyKind kind = VZelPropertyKind::Var;
    // Null for a constant binding. Shared ownership keeps the nested plan alive as long as the
    // plan that holds it.
    std::shared_ptr<ObjectPlan> object;
    Where where;
    // The value is the initial value of the object's declaration.
    bool folded = false;
};

// The bindings an object makes on one attached type. Lines such as `Type.a: 1` and `Type.b: 2` in
// the same object share one block, so the Builder asks for the attached object once and calls its
// setters in written order.
struct AttachedBlock
{
    VZelTypeRegistration type;
    PlanList<Assignment> assignments;
};

struct Declaration
{
    VString name;
    VString typeName;
    // Derived from `typeName` once while planning, so that neither folding nor the Builder has to
    // classify the name again.
    VZelPropertyKind kind = VZelPropertyKind::Var;
    // The type's default value, or the constant the object's only binding
    // of the property gives it.
    VVariant initial;
    // Looked at by collectRequired(), which follows the root object of the loaded document and its
    // base documents.
    bool required = false;
    bool isDefault = false;
    // The place of the property in the created object: base documents'
    // properties come first, a name declared again keeps its place.
    vsizetype slot = -1;
};

// Objects and documents with more names than this find them by hash; most
// have a few, which a search through them finds sooner.
constexpr vsizetype SearchedNames = 8;

// The names of a document's properties by their place in its objects; made
// when another document is first based on it.
struct Layout
{
    // The index is the slot: names[3] is the name of the property in place 3.
    std::vector<VString> names;
    VHash<VString, vsizetype> slots; // kept for many names

    // Gives the slot of `name`, or -1. The size test must stay the same as the one in
    // rootLayout(), which fills `slots` under that condition alone; a different limit here would
    // search an empty hash.
    vsizetype find(const VString &name) const
    {
        if (vsizetype(names.size()) > SearchedNames) {
            const auto found = slots.constFind(name);
            return found != slots.cend() ? found.value() : -1;
        }
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name)
                return vsizetype(i);
        }
        return -1;
    }
};

// What is needed to make one object, without reference to the syntax tree. A successful type
// resolution sets exactly one of `baseDocument`, `plain` and `native`, and makeBase() picks its
// way of creating by them. Members are added in source order while planning; the Builder then
// reads the plan as const, so the same plan can be built from again and again.
struct ObjectPlan
{
    VString typeName;
    Where where;
    // What the object is made of: a document type, VyrObject, or a native type.
    std::shared_ptr<DocumentPlan> baseDocument;
    bool plain = false;
    bool native = false;
    VZelTypeRegistration nativeType;
    // True only if the extension's class was found among the registered types of the same module;
    // `extensionType` is meaningful only then.
    bool hasExtension = false;
    VZelTypeRegistration extensionType;
    // Made as a VZelObject (the bottom of its base documents is VyrObject).
    bool zelObject = false;
    // The properties the created object holds, its base documents' included.
    vsizetype propertyCount = 0;

    // May hold one name several times. The repeats share a slot, and look-ups by name give the
    // last one.
    PlanList<Declaration> declarations;
    // name -> position in declarations, kept once there are more than a
    // search through them reads quickly (most objects declare a few).
    VHash<VString, vsizetype> declarationIndex;

    // The limit for both reading and filling the index. With eight declarations the list is
    // searched; adding the ninth copies the first eight into the index and records itself, so that
    // at size nine, when findDeclaration() switches over, the index is complete.
    static constexpr vsizetype SearchedDeclarations = SearchedNames;
    // Returns a position in `declarations`, not a slot, or -1 if this object does not declare the
    // name. Base documents are not searched; Planner::lookup() walks those.
    vsizetype findDeclaration(const VString &name) const
    {
        if (declarations.size() > SearchedDeclarations) {
            const auto found = declarationIndex.constFind(name);
            return found != declarationIndex.cend() ? found.value() : -1;
        }
        // A name declared twice finds its last declaration, as the index does.
        for (vsizetype i = declarations.size(); i-- > 0;) {
            if (declarations.at(i).name == name)
                return i;
        }
        return -1;
    }
    // Room for the declarations and values of `members`.
    void reserveFor(VZelJS::AST::UiObjectMemberList *members)
    {
        // Only `property` members count as declarations, since signals are public members too but
        // go to `declaredSignals`.
        vsizetype declared = 0;
        vsizetype count = 0;
        for (; members; members = members->next, ++count) {
            if (auto *member = VZelJS::AST::cast<VZelJS::AST::UiPublicMember>(members->member);
                member && member->type == VZelJS::AST::UiPublicMember::Property)
                ++declared;
        }
        declarations.reserve(declared);
        if (declared > SearchedDeclarations)
            declarationIndex.reserve(declared);
        // An upper bound: a member adds at most one entry to `values`, and many add none.
        values.reserve(count);
    }
    // Adds `declaration` in its place: that of an earlier declaration of
    // the name here or in the base documents (laid out in `base`), else the
    // next.
    void addDeclaration(Declaration &&declaration, const Layout *base)
    {
        // Also the position the new declaration will have, since it is appended at the end.
        const vsizetype position = declarations.size();
        vsizetype earlier = -1;
        if (position >= SearchedDeclarations) {
            // The index holds every declaration once there are more than a
            // search reads: one look-up finds an earlier one and records this.
            if (position == SearchedDeclarations) {
                for (vsizetype i = 0; i < position; ++i)
                    declarationIndex.insert(declarations.at(i).name, i);
            }
            // The size before and after operator[] tells whether the name was there. If it did not
            // grow, `entry` still holds the earlier position and has to be read before it is
            // overwritten below.
            const vsizetype before = declarationIndex.size();
            vsizetype &entry = declarationIndex[declaration.name];
            if (declarationIndex.size() == before)
                earlier = entry;
            entry = position;
        } else {
            earlier = findDeclaration(declaration.name);
        }
        // Example: the base document lays out a and b in slots 0 and 1, so propertyCount starts at
        // 2. Declaring b here gives it slot 1, a new c gets slot 2 and raises the count to 3, and
        // a second c takes slot 2 again.
        if (earlier >= 0) {
            declaration.slot = declarations.at(earlier).slot;
        } else {
            // `propertyCount` must already hold the base document's count when the first
            // declaration arrives, or new properties would take places that belong to the base.
            // planObject() sets it before it plans members.
            const vsizetype inBase = base ? base->find(declaration.name) : -1;
            declaration.slot = inBase >= 0 ? inBase : propertyCount++;
        }
        declarations.append(std::move(declaration));
    }
    PlanList<Assignment> values;
    // Bindings of single members of a value, like `font.pixelSize`. They are kept apart from
    // `values` because the Builder reads the whole value, changes the member and writes it back,
    // which must happen after whole values are assigned.
    PlanList<Assignment> groups;
    VList<AttachedBlock> attached;
    VList<std::shared_ptr<ObjectPlan>> children;
    // Filled in only when there are children, once all members are planned, so a default property
    // declared below a child is found as well.
    VString defaultProperty; // where the children go
    // Names alone: they let an empty handler of the signal pass the check in hasSignal().
    VStringList declaredSignals;
};

// Either `uri` or `directory` is filled, by the form of the import statement. The order of the
// list matters, since type names are tried against the imports in turn.
struct Import
{
    VString uri;       // a module
    VString directory; // a folder
    // Empty for an import without `as`. It has to equal the part before the last dot of a written
    // type name for the import to be considered.
    VString qualifier;
    // Keeps this value when the import is written without a version.
    int major = VZelNoVersion;
};

// The plan of one file, held by shared pointer from the component that loaded it, from the plans
// of objects based on it and, for base documents, from the engine's table.
struct DocumentPlan
{
    VString path;
    VString urlText;
    // The compiled form. Planning reads its syntax tree, and loadInto() takes the compilation unit
    // from it afterwards.
    std::shared_ptr<ZelIR::Document> document;
    VList<Import> imports;
    std::shared_ptr<ObjectPlan> root;
    // Stays null until a document based on this one declares a property.
    std::unique_ptr<Layout> layout;

    // Call this only when `root` is completely planned: the result is kept and not made again, so
    // later declarations would be missing from it. Base plans meet this, since a nested planFile()
    // returns only a finished plan.
    const Layout &rootLayout()
    {
        if (layout)
            return *layout;
        layout = std::make_unique<Layout>();
        const ObjectPlan *object = root.get();
        layout->names.resize(size_t(object ? object->propertyCount : 0));
        // The base document's names fill the front. They fit because this object's propertyCount
        // started at the base's count and can only have grown.
        if (object && object->baseDocument) {
            const Layout &base = object->baseDocument->rootLayout();
            std::copy(base.names.begin(), base.names.end(), layout->names.begin());
        }
        if (object) {
            // Written by slot rather than appended: a property declared again lands on the place
            // that already carries its name.
            for (const Declaration &declaration : object->declarations)
                layout->names[size_t(declaration.slot)] = declaration.name;
        }
        if (vsizetype(layout->names.size()) > SearchedNames) {
            layout->slots.reserve(vsizetype(layout->names.size()));
            for (size_t i = 0; i < layout->names.size(); ++i)
                layout->slots.insert(layout->names[i], vsizetype(i));
        }
        return *layout;
    }
};

} // namespace VZelEngineInternal

namespace {

using namespace VZelEngineInternal;

// Planning and evaluation recurse along nested objects, base documents and expressions. These
// limits turn excessive nesting into an error message before it can use up the call stack.
constexpr int MaximumObjectDepth = 256;
constexpr int MaximumDocumentDepth = 64;
constexpr int MaximumExpressionDepth = 512;

const char *const UnavailableReason =
    "not available in this build (no scene graph, visual types or controls in the stand-in)";

// The dot in the prefix matters: "VyrBrisk.Controls" belongs to the family, "VyrBriskExtra" does
// not.
bool isVisualModule(const VString &uri)
{
    return uri == u"VyrBrisk"_s || uri.startsWith(u"VyrBrisk."_s);
}

// "onClicked" is a handler name, "only" is not because its third letter is small, and "on" is too
// short. The size test also keeps at(2) within the text.
bool isSignalHandlerName(const VString &name)
{
    return name.size() > 2 && name.startsWith(u"on"_s) && name.at(2).isUpper();
}

VString typeNameText(UiQualifiedId *id)
{
    return id ? id->toString() : VString();
}

// The text of a number as JavaScript writes it.
VString numberText(double number)
{
    // NaN must be caught first: it is unequal to itself, so the whole-number test below would not
    // describe it, and its JavaScript spelling is fixed.
    if (std::isnan(number))
        return u"NaN"_s;
    if (std::isinf(number))
        return number > 0 ? u"Infinity"_s : u"-Infinity"_s;
    // A whole number is written without a fraction or exponent, so 3.0 becomes "3"; other values
    // take the variant's text.
    if (number == std::trunc(number) && std::fabs(number) < 1e21)
        return VString::number(static_cast<long long>(number));
    return VVariant(number).toString();
}

// The text JavaScript would use when a value is joined to a string. An object has the same text
// whatever its members are.
VString constantText(const Constant &value)
{
    switch (value.kind) {
    case Constant::Undefined:
        return u"undefined"_s;
    case Constant::Null:
        return u"null"_s;
    case Constant::Bool:
        return value.boolean ? u"true"_s : u"false"_s;
    case Constant::Number:
        return numberText(value.number);
    case Constant::String:
        return value.text;
    case Constant::Object:
        return u"[object Object]"_s;
    }
    return VString();
}

// Appends the text of `value` to `text`: a whole number of up to fifteen
// digits is written straight into it, the commonest part of a
// concatenation, without a text of its own.
void appendConstantText(VString *text, const Constant &value)
{
    // The string is appended as it is, saving the copy that constantText() would return.
    if (value.kind == Constant::String) {
        text->append(value.text);
        return;
    }
    if (value.kind == Constant::Number && value.number == std::trunc(value.number) &&
        std::fabs(value.number) < 1e15) {
        // Digits are produced from the last to the first, so the buffer is filled from its end.
        // Below 1e15 there are at most fifteen digits and a sign, well inside twenty units.
        char16_t digits[20];
        char16_t *end = digits + 20;
        char16_t *start = end;
        const long long whole = static_cast<long long>(value.number);
        // The magnitude is formed in unsigned arithmetic, where negation cannot overflow. For -42,
        // `rest` is 42, the loop writes '2' and then '4' before it, and the sign goes in front
        // last.
        unsigned long long rest = whole < 0 ? 0ULL - static_cast<unsigned long long>(whole)
                                            : static_cast<unsigned long long>(whole);
        // The loop body runs at least once, so that 0 gives "0" and not an empty text.
        do {
            *--start = char16_t(u'0' + rest % 10);
            rest /= 10;
        } while (rest);
        if (whole < 0)
            *--start = u'-';
        text->append(VStringView(start, vsizetype(end - start)));
        return;
    }
    text->append(constantText(value));
}

// The number a value counts as in arithmetic, by JavaScript's rules: true is 1, null is 0, while
// undefined and objects are NaN.
double constantNumberOf(const Constant &value)
{
    switch (value.kind) {
    case Constant::Undefined:
    case Constant::Object:
        return std::nan("");
    case Constant::Null:
        return 0;
    case Constant::Bool:
        return value.boolean ? 1 : 0;
    case Constant::Number:
        return value.number;
    case Constant::String: {
        const VString trimmed = value.text.trimmed();
        // An empty or blank string counts as 0, not as NaN, so this has to be decided before the
        // parse, which would fail on it.
        if (trimmed.isEmpty())
            return 0;
        bool ok = false;
        const double number = trimmed.toDouble(&ok);
        return ok ? number : std::nan("");
    }
    }
    return 0;
}

// Keeps the common case, a value that is a number already, free of the switch.
inline double constantNumber(const Constant &value)
{
    return value.kind == Constant::Number ? value.number : constantNumberOf(value);
}

// Only the empty string is false among strings, so "0" counts as true. An object is true even
// without members, and NaN is false like 0.
bool constantTruth(const Constant &value)
{
    switch (value.kind) {
    case Constant::Undefined:
    case Constant::Null:
        return false;
    case Constant::Bool:
        return value.boolean;
    case Constant::Number:
        return value.number != 0 && !std::isnan(value.number);
    case Constant::String:
        return !value.text.isEmpty();
    case Constant::Object:
        return true;
    }
    return false;
}

// JavaScript's conversion for the bitwise operators: the number is cut to a whole one and taken
// modulo 2^32, then read as signed. 4294967295 becomes -1, and NaN and the infinities become 0.
vint32 toInt32(double number)
{
    if (!std::isfinite(number))
        return 0;
    // The reduction comes before the casts because converting a double outside the target's range
    // is undefined in C++. fmod keeps the sign, so -1 first becomes 4294967295, which fits vuint32
    // and reads back as -1.
    const double wrapped = std::fmod(std::trunc(number), 4294967296.0);
    const double positive = wrapped < 0 ? wrapped + 4294967296.0 : wrapped;
    return static_cast<vint32>(static_cast<vuint32>(positive));
}

// Results are written in place: evaluation makes many, most of them numbers.
void setNumber(Constant *c, double number)
{
    // Text and members of an earlier value are dropped so that they do not linger in a reused
    // result; the null test skips the assignment in the usual case, where there is no text.
    c->kind = Constant::Number;
    c->number = number;
    if (!c->text.isNull())
        c->text = VString();
    c->members.clear();
}

void setBool(Constant *c, bool value)
{
    c->kind = Constant::Bool;
    c->boolean = value;
    if (!c->text.isNull())
        c->text = VString();
    c->members.clear();
}

// Takes the text by value and moves it in, so a temporary is stored without another copy.
void setString(Constant *c, VString text)
{
    c->kind = Constant::String;
    c->text = std::move(text);
    c->members.clear();
}

// Kinds must match, so 1 and "1" differ. NaN differs from itself through the comparison of
// doubles, and two object literals are never equal because each stands for an object of its own.
bool strictlyEqual(const Constant &a, const Constant &b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case Constant::Undefined:
    case Constant::Null:
        return true;
    case Constant::Bool:
        return a.boolean == b.boolean;
    case Constant::Number:
        return a.number == b.number;
    case Constant::String:
        return a.text == b.text;
    case Constant::Object:
        return false;
    }
    return false;
}

// null and undefined equal each other and nothing else: null == 0 is false although null counts as
// 0 in arithmetic. This is why they are settled before the numeric comparison.
bool looselyEqual(const Constant &a, const Constant &b)
{
    const auto nullish = [](const Constant &c) {
        return c.kind == Constant::Undefined || c.kind == Constant::Null;
    };
    if (nullish(a) || nullish(b))
        return nullish(a) && nullish(b);
    if (a.kind == b.kind)
        return strictlyEqual(a, b);
    if (a.kind == Constant::Object || b.kind == Constant::Object)
        return false;
    // Here both are a bool, number or string, of different kinds, and are compared as numbers: "1"
    // == true holds because both give 1.
    return constantNumber(a) == constantNumber(b);
}

// A document writes the same few names (types, property names) and short
// literals again and again: the texts met are kept, one per place of a
// small table picked by the text's length and letters, and shared instead
// of copied each time.
class SharedTexts
{
public:
    // Returns a text equal to `written`, shared if its place in the table holds it. The place
    // comes from the length and the first, middle and last letter: for "id" it is 62 + 735 + 300 +
    // 100 = 1197, and the low six bits of that are 45. The empty text is sent to place 0, since it
    // has no letters to read.
    VString text(VStringView written)
    {
        const vsizetype size = written.size();
        const char16_t *units = written.utf16();
        const size_t place =
            size == 0 ? 0
                      : (size_t(size) * 31 + units[0] * 7 + units[size - 1] * 3 + units[size / 2]) &
                            (Places - 1);
        // Two texts may pick the same place. The comparison below then finds a difference and the
        // newer text takes over, so a clash costs a copy but cannot return the wrong text.
        VString &known = m_texts[place];
        if (known.size() == size) {
            // The texts are short: compared unit by unit.
            const char16_t *held = known.utf16();
            vsizetype i = 0;
            while (i < size && held[i] == units[i])
                ++i;
            if (i == size)
                return known;
        }
        known = VString(written);
        return known;
    }

private:
    // Must remain a power of two: the sum is cut down with `Places - 1` as a bit mask.
    static constexpr size_t Places = 64;
    VString m_texts[Places];
};

// Evaluates the constant expressions of bindings. Anything that would need
// the JavaScript engine (names, calls, functions) is refused by name.
class ConstantEvaluator
{
public:
    // String literals of a few letters share their texts through `texts`.
    ConstantEvaluator(const VString &propertyName, SharedTexts *texts)
        : m_property(propertyName), m_texts(texts)
    {}

    // Fills `result` and returns true, or returns false with error() set. The quick arithmetic
    // path has no error of its own; when it gives up, nothing has been written to `result` and the
    // general path starts over from the root of the expression.
    bool evaluate(ExpressionNode *node, Constant *result)
    {
        double number = 0;
        if (arithmetic(node, &number, 0)) {
            setNumber(result, number);
            return true;
        }
        return eval(node, result, 0);
    }
    VString error() const { return m_error; }

private:
    // Returns false in all cases, so that a caller can report and leave in one statement.
    bool refuse(const VString &construct)
    {
        m_error =
            u"The binding of \"%1\" uses %2; this engine evaluates constant expressions only"_s.arg(
                m_property, construct);
        return false;
    }

    // Arithmetic on number literals alone, the commonest binding, without
    // the values of the general evaluation; false for anything else, which
    // the general evaluation then takes from the start (it also reports a
    // tree nested too deeply).
    static bool arithmetic(ExpressionNode *node, double *result, int depth)
    {
        // An absent operand and too deep a tree are not reported here; eval() meets the same node
        // again and words the message.
        if (!node || depth > MaximumExpressionDepth)
            return false;
        switch (node->kind) {
        case Node::Kind_NumericLiteral:
            *result = static_cast<NumericLiteral *>(node)->value;
            return true;
        case Node::Kind_NestedExpression:
            return arithmetic(static_cast<NestedExpression *>(node)->expression, result, depth + 1);
        case Node::Kind_UnaryMinusExpression: {
            double value = 0;
            if (!arithmetic(static_cast<UnaryMinusExpression *>(node)->expression, &value,
                            depth + 1))
                return false;
            *result = -value;
            return true;
        }
        case Node::Kind_BinaryExpression: {
            using VZelJS::AST::BinaryOp;
            auto *binary = static_cast<BinaryExpression *>(node);
            const BinaryOp op = binary->op;
            // Only operators that turn two numbers into a plain number are handled. Comparisons
            // give a bool and the bitwise ones need toInt32(), so both are left to binary().
            if (op != BinaryOp::Add && op != BinaryOp::Sub && op != BinaryOp::Mul &&
                op != BinaryOp::Div && op != BinaryOp::Mod && op != BinaryOp::Exp)
                return false;
            double a = 0;
            double b = 0;
            if (!arithmetic(binary->left, &a, depth + 1) ||
                !arithmetic(binary->right, &b, depth + 1))
                return false;
            *result = op == BinaryOp::Add   ? a + b
                      : op == BinaryOp::Sub ? a - b
                      : op == BinaryOp::Mul ? a * b
                      : op == BinaryOp::Div ? a / b
                      : op == BinaryOp::Mod ? std::fmod(a, b)
                                            : std::pow(a, b);
            return true;
        }
        default:
            return false;
        }
    }

    // The general evaluation. On true `result` holds the value; on false m_error is set and
    // `result` should not be used. Callers pass depth + 1 for each operand, which is what makes
    // the nesting limit work.
    bool eval(ExpressionNode *node, Constant *result, int depth)
    {
        if (!node)
            return refuse(u"an empty expression"_s);
        if (depth > MaximumExpressionDepth) {
            m_error = u"The binding of \"%1\" is nested too deeply"_s.arg(m_property);
            return false;
        }
        switch (node->kind) {
        case Node::Kind_NumericLiteral:
            setNumber(result, static_cast<NumericLiteral *>(node)->value);
            return true;
        case Node::Kind_StringLiteral: {
            const VStringView text = static_cast<StringLiteral *>(node)->value();
            // Limits the shared table to short literals, which are likely to recur; a longer or
            // empty one gets its own text.
            constexpr vsizetype SharedLength = 32;
            setString(result, text.isEmpty() || text.size() > SharedLength ? text.toString()
                                                                           : m_texts->text(text));
            return true;
        }
        case Node::Kind_TrueLiteral:
            setBool(result, true);
            return true;
        case Node::Kind_FalseLiteral:
            setBool(result, false);
            return true;
        case Node::Kind_NullExpression:
            result->kind = Constant::Null;
            return true;
        case Node::Kind_NestedExpression:
            return eval(static_cast<NestedExpression *>(node)->expression, result, depth + 1);
        // `undefined` arrives as an ordinary name, not as a literal, so it has to be recognised
        // before names are refused.
        case Node::Kind_IdentifierExpression: {
            const VString name = static_cast<IdentifierExpression *>(node)->name().toString();
            if (name == u"undefined"_s) {
                *result = Constant();
                return true;
            }
            // A binding that names its own property gets a message of its own, more telling than
            // the general refusal of names.
            if (name == m_property) {
                m_error = u"The binding of \"%1\" refers to itself"_s.arg(m_property);
                return false;
            }
            return refuse(u"the name \"%1\""_s.arg(name));
        }
        case Node::Kind_UnaryMinusExpression:
        case Node::Kind_UnaryPlusExpression:
        case Node::Kind_NotExpression:
        case Node::Kind_TildeExpression:
        case Node::Kind_VoidExpression:
            return unary(node, result, depth);
        case Node::Kind_BinaryExpression:
            return binary(static_cast<BinaryExpression *>(node), result, depth);
        // Only the branch that is taken is evaluated. `true ? 1 : f()` is therefore accepted with
        // the value 1, although a call would be refused on its own.
        case Node::Kind_ConditionalExpression: {
            auto *conditional = static_cast<ConditionalExpression *>(node);
            Constant condition;
            if (!eval(conditional->condition, &condition, depth + 1))
                return false;
            return eval(constantTruth(condition) ? conditional->whenTrue : conditional->whenFalse,
                        result, depth + 1);
        }
        case Node::Kind_ObjectPattern:
            return objectLiteral(static_cast<ObjectPattern *>(node), result, depth);
        case Node::Kind_CallExpression:
            return refuse(u"a call"_s);
        case Node::Kind_FieldMemberExpression:
        case Node::Kind_ArrayMemberExpression:
            return refuse(u"a member access"_s);
        case Node::Kind_FunctionExpression:
            return refuse(u"a function"_s);
        case Node::Kind_ArrayPattern:
            return refuse(u"an array"_s);
        case Node::Kind_TemplateLiteral:
            return refuse(u"a template literal"_s);
        case Node::Kind_ThisExpression:
            return refuse(u"\"this\""_s);
        default:
            return refuse(u"an expression of this kind"_s);
        }
    }

    // Handles the five prefix operators in two steps: find the operand, evaluate it, then apply
    // the operator. A refused operand refuses the whole, which also holds for `void f()`, although
    // void throws the value away.
    bool unary(ExpressionNode *node, Constant *result, int depth)
    {
        // Every prefix node keeps its operand first.
        ExpressionNode *operand = nullptr;
        // Each operator has a node class of its own, so the operand is fetched through the
        // matching cast. The default case relies on eval() sending no kinds here but the five
        // listed there.
        switch (node->kind) {
        case Node::Kind_UnaryMinusExpression:
            operand = static_cast<UnaryMinusExpression *>(node)->expression;
            break;
        case Node::Kind_UnaryPlusExpression:
            operand = static_cast<UnaryPlusExpression *>(node)->expression;
            break;
        case Node::Kind_NotExpression:
            operand = static_cast<NotExpression *>(node)->expression;
            break;
        case Node::Kind_TildeExpression:
            operand = static_cast<TildeExpression *>(node)->expression;
            break;
        default:
            operand = static_cast<VoidExpression *>(node)->expression;
            break;
        }
        // A separate value, so that `result` is written only after the operand succeeded.
        Constant value;
        if (!eval(operand, &value, depth + 1))
            return false;
        switch (node->kind) {
        case Node::Kind_UnaryMinusExpression:
            setNumber(result, -constantNumber(value));
            break;
        case Node::Kind_UnaryPlusExpression:
            setNumber(result, constantNumber(value));
            break;
        case Node::Kind_NotExpression:
            setBool(result, !constantTruth(value));
            break;
        case Node::Kind_TildeExpression:
            // For example ~5 is -6; a fraction is cut first, so ~5.7 is -6 as well.
            setNumber(result, ~toInt32(constantNumber(value)));
            break;
        default:
            *result = Constant();
            break;
        }
        return true;
    }

    // Evaluates the left side first, since the logical operators may not need the right one, then
    // both for all other operators.
    bool binary(BinaryExpression *node, Constant *result, int depth)
    {
        using VZelJS::AST::BinaryOp;
        Constant left;
        if (!eval(node->left, &left, depth + 1))
            return false;
        // The short-circuiting operators give one of their operands.
        if (node->op == BinaryOp::And || node->op == BinaryOp::Or ||
            node->op == BinaryOp::Coalesce) {
            const bool takeLeft = node->op == BinaryOp::And  ? !constantTruth(left)
                                  : node->op == BinaryOp::Or ? constantTruth(left)
                                                             : left.kind != Constant::Undefined &&
                                                                   left.kind != Constant::Null;
            if (takeLeft) {
                *result = left;
                return true;
            }
            return eval(node->right, result, depth + 1);
        }
        // From here on both operands are needed.
        Constant right;
        if (!eval(node->right, &right, depth + 1))
            return false;
        // One string or object is enough to turn + into joining. As it groups from the left, `"a"
        // + 1 + 2` gives "a12", while `1 + 2 + "a"` first adds and gives "3a".
        if (node->op == BinaryOp::Add &&
            (left.kind == Constant::String || right.kind == Constant::String ||
             left.kind == Constant::Object || right.kind == Constant::Object)) {
            // Made once with room for a number after the left text.
            const VString leftText = left.kind == Constant::String ? left.text : constantText(left);
            VString text;
            text.reserve(leftText.size() + 24);
            text.append(leftText);
            appendConstantText(&text, right);
            setString(result, std::move(text));
            return true;
        }
        // Computed for every remaining operator, also for the equality ones, which ignore the
        // numbers and look at the operands themselves.
        const double a = constantNumber(left);
        const double b = constantNumber(right);
        // Ordering compares texts only if both sides are strings: "10" < "9" is true letter by
        // letter, but "10" < 9 compares 10 with 9 and is false. With NaN on a side the four
        // orderings are false.
        const bool strings = left.kind == Constant::String && right.kind == Constant::String;
        switch (node->op) {
        case BinaryOp::Add:
            setNumber(result, a + b);
            return true;
        case BinaryOp::Sub:
            setNumber(result, a - b);
            return true;
        case BinaryOp::Mul:
            setNumber(result, a * b);
            return true;
        case BinaryOp::Div:
            setNumber(result, a / b);
            return true;
        // fmod keeps the sign of the dividend, as % does in JavaScript: -7 % 3 is -1.
        case BinaryOp::Mod:
            setNumber(result, std::fmod(a, b));
            return true;
        case BinaryOp::Exp:
            setNumber(result, std::pow(a, b));
            return true;
        case BinaryOp::BitAnd:
            setNumber(result, toInt32(a) & toInt32(b));
            return true;
        case BinaryOp::BitOr:
            setNumber(result, toInt32(a) | toInt32(b));
            return true;
        case BinaryOp::BitXor:
            setNumber(result, toInt32(a) ^ toInt32(b));
            return true;
        case BinaryOp::LShift:
            // Shifts in unsigned arithmetic, because shifting bits into the sign of a signed
            // number is a trap in C++. The count uses its low five bits only, so 1 << 33 equals 1
            // << 1, which is 2.
            setNumber(result, vint32(vuint32(toInt32(a)) << (vuint32(toInt32(b)) & 31)));
            return true;
        case BinaryOp::RShift:
            // Stays signed, so the sign is carried along: -8 >> 1 is -4.
            setNumber(result, toInt32(a) >> (vuint32(toInt32(b)) & 31));
            return true;
        case BinaryOp::URShift:
            // Works on the unsigned reading and leaves the result unsigned: -1 >>> 0 is
            // 4294967295. Casting it back to vint32 would undo the point of the operator.
            setNumber(result, vuint32(toInt32(a)) >> (vuint32(toInt32(b)) & 31));
            return true;
        case BinaryOp::Lt:
            setBool(result, strings ? left.text < right.text : a < b);
            return true;
        case BinaryOp::Le:
            setBool(result, strings ? left.text <= right.text : a <= b);
            return true;
        case BinaryOp::Gt:
            setBool(result, strings ? right.text < left.text : a > b);
            return true;
        case BinaryOp::Ge:
            setBool(result, strings ? right.text <= left.text : a >= b);
            return true;
        case BinaryOp::StrictEqual:
            setBool(result, strictlyEqual(left, right));
            return true;
        case BinaryOp::StrictNotEqual:
            setBool(result, !strictlyEqual(left, right));
            return true;
        case BinaryOp::Equal:
            setBool(result, looselyEqual(left, right));
            return true;
        case BinaryOp::NotEqual:
            setBool(result, !looselyEqual(left, right));
            return true;
        default:
            return refuse(u"an assignment or an operator of this kind"_s);
        }
    }

    // Evaluates the members in written order into an object of its own and hands it over at the
    // end, so a refused member leaves `result` untouched.
    bool objectLiteral(ObjectPattern *node, Constant *result, int depth)
    {
        Constant object;
        object.kind = Constant::Object;
        // Only members of the plain `name: value` form are taken, and their values are constant
        // expressions again, which may be objects themselves.
        for (PatternPropertyList *it = node->properties; it; it = it->next) {
            PatternProperty *property = it->property;
            if (!property || !property->name || property->type != PatternElement::Literal)
                return refuse(u"an object literal member of this kind"_s);
            Constant value;
            if (!eval(property->initializer, &value, depth + 1))
                return false;
            object.members.emplace_back(property->name->asString(), std::move(value));
        }
        *result = object;
        return true;
    }

    VString m_property;
    SharedTexts *m_texts;
    VString m_error;
};

// Leaves the evaluator's world for that of properties. undefined becomes an invalid variant and
// null a variant holding a null pointer, so the two remain distinguishable afterwards.
VVariant constantToVariant(const Constant &value)
{
    switch (value.kind) {
    case Constant::Undefined:
        return VVariant();
    case Constant::Null:
        return VVariant::fromValue(nullptr);
    case Constant::Bool:
        return VVariant(value.boolean);
    // Numbers leave here as double even when whole; fitting them to an int property is the
    // conversion's work.
    case Constant::Number:
        return VVariant(value.number);
    case Constant::String:
        return VVariant(value.text);
    case Constant::Object: {
        VVariantMap map;
        for (const auto &member : value.members)
            map.insert(member.first, constantToVariant(member.second));
        return VVariant(map);
    }
    }
    return VVariant();
}

// Value types and their members. The stand-in's font knows its pixel size.
bool isValueType(const VString &typeName)
{
    // This decides whether a type accepts grouped bindings and object literals. A type added here
    // also needs its members in setValueTypeMember().
    return typeName == u"font"_s;
}

// Changes one member inside `value`. On failure `error` is set and `value` is left as it was,
// since the member's value is converted before anything is written.
bool setValueTypeMember(const VString &typeName, VVariant *value, const VString &member,
                        const VVariant &memberValue, VString *error)
{
    if (typeName == u"font"_s && member == u"pixelSize"_s) {
        VVariant size;
        if (!vZelConvertToPropertyType(u"int"_s, memberValue, &size)) {
            *error = u"Invalid property assignment: int expected"_s;
            return false;
        }
        // A variant that does not hold a font yet starts from a default font; one that does keeps
        // its other settings.
        VFont font =
            value->metaType() == VMetaType::fromType<VFont>() ? value->value<VFont>() : VFont();
        font.setPixelSize(size.toInt());
        *value = VVariant::fromValue(font);
        return true;
    }
    *error = u"Cannot assign to non-existent property \"%1\" of %2"_s.arg(member, typeName);
    return false;
}

// Every type other than an object type.
bool isSupportedPropertyType(const VString &typeName)
{
    return vZelPropertyKind(typeName) != VZelPropertyKind::Object;
}

// What a property holds before it is bound. A `var` starts as undefined, an object type as a null
// VObject pointer, so that its variant carries the pointer type from the beginning.
VVariant defaultValue(VZelPropertyKind kind)
{
    switch (kind) {
    case VZelPropertyKind::Bool:
        return VVariant(false);
    case VZelPropertyKind::Int:
        return VVariant(0);
    case VZelPropertyKind::Real:
        return VVariant(0.0);
    case VZelPropertyKind::String:
        return VVariant(VString());
    case VZelPropertyKind::Url:
        return VVariant::fromValue(VUrl());
    case VZelPropertyKind::Font:
        return VVariant::fromValue(VFont());
    case VZelPropertyKind::Var:
        return VVariant();
    case VZelPropertyKind::Object:
        break;
    }
    return VVariant::fromValue(static_cast<VObject *>(nullptr));
}

VVariant defaultValue(const VString &typeName)
{
    return defaultValue(vZelPropertyKind(typeName));
}

// "READ x WRITE setX NOTIFY xChanged": the word after `key`.
VString attributeValue(const char *attributes, const char *key)
{
    const VStringList words = VString::fromUtf8(attributes).split(u' ', Vyr::SkipEmptyParts);
    // Stops one word early: a key in last position has no word after it and is treated as absent.
    for (vsizetype i = 0; i + 1 < words.size(); ++i) {
        if (words.at(i) == VString::fromLatin1(key))
            return words.at(i + 1);
    }
    return VString();
}

// Looks a property up in a native class and fills in type name and setter. `kind` is left to the
// caller, since the same search serves the type and its extension. If nothing is found, `target`
// is unchanged, so lookup() can pass the same one on.
bool nativeProperty(const VMetaObject *metaObject, const VString &name, Target *target)
{
    if (!metaObject)
        return false;
    const VByteArray utf8 = name.toUtf8();
    const int index = metaObject->indexOfProperty(utf8.constData());
    if (index < 0)
        return false;
    // The type as C++ spells it, for example VString; convert() translates such spellings to the
    // names used in documents.
    target->typeName = VString::fromUtf8(metaObject->propertyTypeName(index));
    target->setter = attributeValue(metaObject->propertyAttributes(index), "WRITE");
    return true;
}

// The registered native type called `name` in an imported module.
bool registeredType(const VString &uri, const VString &name, int major,
                    VZelTypeRegistration *result)
{
    // Comes before the two look-ups, which ask the registry for the types of this module.
    VZelTypeRegistry::importModule(uri);
    const VMetaObject *metaObject = VZelTypeRegistry::typeForName(uri, name, major);
    if (!metaObject)
        return false;
    // typeForName() yields only the meta-object, but creating needs the whole registration. Both
    // class and element name are compared, so that of one class registered under several names the
    // entry for the written name is chosen.
    for (const VZelTypeRegistration &type : VZelTypeRegistry::types(uri)) {
        if (type.metaObject == metaObject && type.elementName == name) {
            *result = type;
            return true;
        }
    }
    return false;
}

// Searches by C++ class name, because that is how a registration refers to its extension. It does
// not import the module: the caller has been through registeredType() for the same one.
bool registeredClass(const VString &uri, const VString &className, VZelTypeRegistration *result)
{
    for (const VZelTypeRegistration &type : VZelTypeRegistry::types(uri)) {
        if (type.metaObject && VString::fromUtf8(type.metaObject->className()) == className) {
            *result = type;
            return true;
        }
    }
    return false;
}

// Builds the plan of one document and the documents it uses.
class Planner
{
public:
    // A Planner serves one document; base documents are planned by nested ones. These share
    // `engine`, with its table of finished plans, and `loading`, the paths of the documents under
    // way further up. Both are borrowed and must outlive the Planner.
    Planner(VZelEnginePrivate *engine, VList<VString> *loading)
        : m_engine(engine), m_loading(loading)
    {}

    // Compiles the file, collects its imports, then plans the root object. The imports have to be
    // complete first because every type name is resolved against them. `contents` is a text
    // already in memory, or null when the document is known by its path alone. Returns null with
    // error() set on failure.
    std::shared_ptr<DocumentPlan> planFile(const VString &path, const VString &urlText,
                                           const VString *contents)
    {
        auto plan = std::make_shared<DocumentPlan>();
        plan->path = path;
        plan->urlText = urlText;
        // The file's path is also its final URL: a unit compiled here is the
        // one the document compiler makes of the same file.
        plan->document = std::make_shared<ZelIR::Document>(path, path, false);
        VZelJSCompileError compileError;
        if (!vCompileZelFile(*plan->document, path, VZelJSSaveFunction(), nullptr, &compileError,
                             false, VZelJS::defaultCodegenWarningInterface(), contents)) {
            // Messages name the document as the component does, by its URL.
            VStringList lines = compileError.message.split(u'\n');
            for (VString &line : lines) {
                if (line.startsWith(path))
                    line = urlText + line.mid(path.size());
            }
            m_error = lines.join(u'\n');
            return nullptr;
        }
        // Has to be set before anything below runs: type resolution takes the folder and the
        // imports from it, and fail() the URL. It points into the plan without owning it.
        m_current = plan.get();
        UiProgram *program = plan->document->program;
        for (UiHeaderItemList *it = program ? program->headers : nullptr; it; it = it->next) {
            if (auto *import = cast<UiImport>(it->headerItem)) {
                if (!addImport(plan.get(), import))
                    return nullptr;
            }
        }
        // Set on each object definition met, so the last one would count if there were several.
        UiObjectDefinition *rootNode = nullptr;
        for (UiObjectMemberList *it = program ? program->members : nullptr; it; it = it->next) {
            if (auto *definition = cast<UiObjectDefinition>(it->member))
                rootNode = definition;
        }
        if (!rootNode)
            return fail(Where{}, u"The document has no root object"_s);
        plan->root = planObject(rootNode->qualifiedTypeNameId, rootNode->initializer, 0);
        if (!plan->root)
            return nullptr;
        return plan;
    }

    VString error() const { return m_error; }
    // Set when the document needs a module this build cannot serve.
    VString unavailableModule() const { return m_unavailableModule; }

private:
    // Returns nullptr so that functions giving a shared pointer can write `return fail(...)`;
    // functions giving bool call it and then return false.
    std::nullptr_t fail(const Where &where, const VString &message)
    {
        // The first message wins. An inner step knows the precise position and cause, so a caller
        // further out may report again without covering it.
        if (m_error.isEmpty()) {
            const VString url = m_current ? m_current->urlText : VString();
            m_error = where.line ? u"%1:%2:%3: %4"_s.arg(url, VString::number(where.line),
                                                         VString::number(where.column), message)
                                 : u"%1: %2"_s.arg(url, message);
        }
        return nullptr;
    }

    static Where whereOf(const VZelJS::SourceLocation &location)
    {
        return Where{location.startLine, location.startColumn};
    }

    // Turns an import statement into an entry of the plan. A module is only noted here and is
    // looked into when a type name needs it, so an import that is not used causes no error.
    bool addImport(DocumentPlan *plan, UiImport *node)
    {
        Import import;
        import.qualifier = node->importId.toString();
        if (node->importUri) {
            import.uri = node->importUri->toString();
            // A version that was left out keeps the VZelNoVersion default, which is then passed to
            // the registry as it is.
            if (node->version && node->version->majorVersion != UiVersionSpecifier::Absent)
                import.major = node->version->majorVersion;
        } else {
            // A folder is meant relative to the document, not to the working directory:
            // "../common" in /app/ui/Main.zel becomes /app/common.
            const VString directory = VFileInfo(plan->path).absolutePath();
            import.directory = VDir::cleanPath(directory + u'/' + node->fileName.toString());
            if (import.directory.endsWith(u".js"_s)) {
                fail(whereOf(node->importToken), u"Script imports are not supported"_s);
                return false;
            }
        }
        plan->imports.append(import);
        return true;
    }

    // What a written type name stands for. A document names few types for
    // many objects: each name is resolved once.
    bool resolveType(const VString &written, const Where &where, ObjectPlan *object, int depth)
    {
        // Objects of one type often follow each other: the last name found
        // is tried before the table.
        if (m_lastResolved && m_lastResolvedName.size() == written.size() &&
            m_lastResolvedName == written) {
            copyType(*m_lastResolved, object);
            return true;
        }
        // The written name is a sufficient key because one Planner sees one document, whose
        // imports are complete before the first type is resolved.
        auto known = m_resolvedTypes.constFind(written);
        if (known == m_resolvedTypes.cend()) {
            // Resolved into a plan of its own, so that `object` is touched only on success and the
            // table receives nothing but the type fields.
            ObjectPlan resolved;
            if (!resolveTypeOnce(written, where, &resolved, depth))
                return false;
            // `resolved` has been moved from after this, so the entry is looked up again; the
            // pointer kept below has to refer to the one inside the table.
            m_resolvedTypes.insert(written, std::move(resolved));
            known = m_resolvedTypes.constFind(written);
        }
        // The table is never copied and keeps its entries in place.
        m_lastResolvedName = written;
        m_lastResolved = &known.value();
        copyType(*m_lastResolved, object);
        return true;
    }

    // Into a new plan, whose registrations are still empty: only those set
    // are copied.
    static void copyType(const ObjectPlan &from, ObjectPlan *to)
    {
        // The base plan is shared, not duplicated: all objects of a document type point to the
        // same DocumentPlan.
        to->baseDocument = from.baseDocument;
        to->plain = from.plain;
        to->native = from.native;
        if (from.native)
            to->nativeType = from.nativeType;
        to->hasExtension = from.hasExtension;
        if (from.hasExtension)
            to->extensionType = from.extensionType;
    }

    // Tries the document's own folder, then the imports in written order, and the first match
    // wins. Visual modules are the exception: they are only remembered and reported when nothing
    // else provided the type. Returns false with the error set if the name cannot be used.
    bool resolveTypeOnce(const VString &written, const Where &where, ObjectPlan *object, int depth)
    {
        VString qualifier;
        VString name = written;
        // Split at the last dot, so "A.B.Item" gives the qualifier "A.B" and the name "Item". A
        // name without a dot has an empty qualifier and matches only imports without one.
        const vsizetype dot = written.lastIndexOf(u'.');
        if (dot > 0) {
            qualifier = written.left(dot);
            name = written.mid(dot + 1);
        }
        const DocumentPlan *plan = m_current;
        const VString folder = VFileInfo(plan->path).absolutePath();
        // The document's own folder, then the imports.
        if (qualifier.isEmpty() && resolveDocumentType(folder, name, where, object, depth))
            return true;
        // resolveDocumentType() returns false both when there is no such file and when the file is
        // there but cannot be used. Only the error text separates the two, and the second must end
        // the search instead of falling through to an import.
        if (!m_error.isEmpty())
            return false;
        VString visualModule;
        for (const Import &import : plan->imports) {
            if (import.qualifier != qualifier)
                continue;
            if (!import.directory.isEmpty()) {
                if (resolveDocumentType(import.directory, name, where, object, depth))
                    return true;
                if (!m_error.isEmpty())
                    return false;
                continue;
            }
            // Answered here without asking the registry: this type is made directly as a
            // VZelObject, which can hold declared properties.
            if (import.uri == u"VyrZel"_s && name == u"VyrObject"_s) {
                object->plain = true;
                return true;
            }
            if (isVisualModule(import.uri)) {
                // The module that declares the type, when its description
                // says so; else the first visual module imported.
                if (visualModule.isEmpty() || !declaresType(visualModule, name)) {
                    // Say two visual modules A and B are imported and only B declares the type. A
                    // is taken first since nothing is known yet; at B the first test finds that A
                    // does not declare it, this one finds that B does, and B replaces it.
                    if (visualModule.isEmpty() || declaresType(import.uri, name))
                        visualModule = import.uri;
                }
                continue;
            }
            VZelTypeRegistration type;
            if (registeredType(import.uri, name, import.major, &type)) {
                // A type may be known and still not creatable. The message prefers the singleton
                // case, then the reason given at registration, then a general wording.
                if (!type.creatable || !type.create) {
                    fail(where, type.singleton
                                    ? u"Type %1 is a singleton and cannot be created"_s.arg(name)
                                : type.noCreationReason.isEmpty()
                                    ? u"Type %1 cannot be created"_s.arg(name)
                                    : type.noCreationReason);
                    return false;
                }
                object->native = true;
                object->nativeType = type;
                // An extension given as a namespace has no object that would need creating, so
                // only a class is looked up.
                if (!type.extensionName.isEmpty() && !type.extensionIsNamespace)
                    object->hasExtension =
                        registeredClass(import.uri, type.extensionName, &object->extensionType);
                return true;
            }
        }
        // Reached after all imports were tried, so a folder or native module imported later still
        // takes precedence over a visual one.
        if (!visualModule.isEmpty()) {
            // Only the scene graph could make this object.
            m_unavailableModule = visualModule;
            fail(where, u"%1: %2"_s.arg(visualModule, VString::fromLatin1(UnavailableReason)));
            return false;
        }
        fail(where, u"%1 is not a type"_s.arg(written));
        return false;
    }

    // Whether the installed description of module `uri` exports `name`.
    bool declaresType(const VString &uri, const VString &name)
    {
        // Made at the first question and kept, since only documents that import several visual
        // modules, or more than one matching this name, ever ask.
        if (!m_importer)
            m_importer = std::make_shared<VZelJSImporter>(m_engine->importPaths, nullptr, 0);
        VList<VZelJS::DiagnosticMessage> problems;
        return m_importer->importModule(uri, VString(), {}, &problems).hasType(name);
    }

    // Looks for `name`.zel in `folder` and plans it if needed. There are three outcomes: true with
    // `baseDocument` set; false without an error, meaning no such document, so the search may go
    // on; false with an error, meaning the document exists but cannot serve.
    bool resolveDocumentType(const VString &folder, const VString &name, const Where &where,
                             ObjectPlan *object, int depth)
    {
        // Document types begin with a capital letter. The emptiness test protects at(0).
        if (name.isEmpty() || !name.at(0).isUpper())
            return false;
        const VString path = VDir::cleanPath(folder + u'/' + name + u".zel"_s);
        // Every object of a type asks again: the file system once per name.
        auto known = m_fileExists.constFind(path);
        // A missing file is remembered too, which matters because the document's folder is asked
        // first even for types that come from a module.
        if (known == m_fileExists.cend())
            known = m_fileExists.insert(path, VFileInfo::exists(path));
        if (!known.value())
            return false;
        // `m_loading` holds the documents above this one, not this one itself, hence the second
        // test. If A uses B and B uses A, then B's Planner has [A] in the list and meets A again;
        // the message reads "A.zel -> B.zel -> A.zel". Without this check the two would plan each
        // other without end.
        if (m_loading->contains(path) || path == m_current->path) {
            VStringList chain;
            for (const VString &loading : *m_loading)
                chain.append(VFileInfo(loading).fileName());
            chain.append(VFileInfo(m_current->path).fileName());
            chain.append(VFileInfo(path).fileName());
            fail(where, u"Cyclic dependency of document types: %1"_s.arg(chain.join(u" -> "_s)));
            return false;
        }
        // Counts the documents under way, not all documents used: types used side by side do not
        // add up, since each leaves the list when it is done.
        if (m_loading->size() >= MaximumDocumentDepth) {
            fail(where, u"Document types are based on each other too deeply"_s);
            return false;
        }
        // A document planned before is taken from the engine and is not compiled again; a missing
        // entry gives a null pointer.
        std::shared_ptr<DocumentPlan> base = m_engine->documents.value(path);
        if (!base) {
            // Put on the list only while the nested Planner runs. The removal follows immediately,
            // before the result is examined, so no path can leave the entry behind.
            m_loading->append(m_current->path);
            // A new Planner, because current document, error, imports and resolved names all
            // belong to a single document.
            Planner nested(m_engine, m_loading);
            base = nested.planFile(path, VUrl::fromLocalFile(path).toString(), nullptr);
            m_loading->removeLast();
            if (!base) {
                // Handed upward, so that the component can name the module even if it was needed
                // several documents further down.
                m_unavailableModule = nested.unavailableModule();
                fail(where, u"Type %1 unavailable:\n%2"_s.arg(name, nested.error()));
                return false;
            }
            // Only finished plans get here. One that failed is planned anew the next time it is
            // asked for, and the document a component loads directly is not entered by loadInto().
            m_engine->documents.insert(path, base);
        }
        object->baseDocument = base;
        (void)depth;
        return true;
    }

    // Where a binding of `name` on `object` goes: its own declarations, then
    // those of its base documents, then the native type and its extension.
    Target lookup(const ObjectPlan *object, const VString &name) const
    {
        // Starts as None, which is the answer if no step below finds the name.
        Target target;
        for (const ObjectPlan *level = object; level;
             level = level->baseDocument ? level->baseDocument->root.get() : nullptr) {
            const vsizetype declared = level->findDeclaration(name);
            if (declared >= 0) {
                // A base document's places are the same in the objects of
                // the documents based on it.
                const Declaration &declaration = level->declarations.at(declared);
                target.kind = Target::Declared;
                target.typeName = declaration.typeName;
                target.slot = declaration.slot;
                return target;
            }
            // Only the bottom of the chain can be native, so own and inherited declarations have
            // been tried by then. The type itself comes before its extension.
            if (level->native) {
                if (nativeProperty(level->nativeType.metaObject, name, &target)) {
                    target.kind = Target::Native;
                    return target;
                }
                if (level->hasExtension &&
                    nativeProperty(level->extensionType.metaObject, name, &target)) {
                    target.kind = Target::Extension;
                    return target;
                }
            }
        }
        // Reached when no level has a property of this name. It is set through VObject itself, so
        // it works without a declaration or a setter look-up.
        if (name == u"objectName"_s) {
            target.kind = Target::ObjectName;
            target.typeName = u"string"_s;
        }
        return target;
    }

    // Follows the base documents down to the plan that is not a document type: a VyrObject or a
    // native type. That is where the kind of the created object is decided.
    static const ObjectPlan *bottom(const ObjectPlan *object)
    {
        while (object && object->baseDocument)
            object = object->baseDocument->root.get();
        return object;
    }

    // The nearest level wins: a document's own default property hides that of its base. An empty
    // text means there is none.
    VString defaultPropertyOf(const ObjectPlan *object) const
    {
        for (const ObjectPlan *level = object; level;
             level = level->baseDocument ? level->baseDocument->root.get() : nullptr) {
            for (const Declaration &declaration : level->declarations) {
                if (declaration.isDefault)
                    return declaration.name;
            }
        }
        return VString();
    }

    // Tests signals declared in the documents of the chain and those of the native class. The
    // method type is compared as well, since an ordinary method of that name cannot have a
    // handler.
    bool hasSignal(const ObjectPlan *object, const VString &signal) const
    {
        for (const ObjectPlan *level = object; level;
             level = level->baseDocument ? level->baseDocument->root.get() : nullptr) {
            if (level->declaredSignals.contains(signal))
                return true;
            if (level->native && level->nativeType.metaObject) {
                const VByteArray utf8 = signal.toUtf8();
                const int index = level->nativeType.metaObject->indexOfMethod(utf8.constData());
                if (index >= 0 &&
                    level->nativeType.metaObject->method(index).methodType() == VMetaMethod::Signal)
                    return true;
            }
        }
        return false;
    }

    // Checks a value for `target` and converts it.
    bool convert(const Target &target, const VString &property, const Constant &value,
                 const Where &where, VVariant *result, VZelPropertyKind *kind)
    {
        // Works in steps: translate the C++ spelling, then try an object literal for a value type,
        // then the direct cases, then the general conversion. A number for an int property is cut
        // toward zero, so 3.7 becomes 3; magnitudes from 2^31 up do not take that short way and go
        // to the general conversion.
        VString typeName = target.typeName;
        if (target.kind == Target::Native || target.kind == Target::Extension) {
            // The setter's parameter type, as the native type spells it.
            if (typeName == u"VString"_s)
                typeName = u"string"_s;
            else if (typeName == u"float"_s)
                typeName = u"double"_s;
            else if (typeName == u"VFont"_s)
                typeName = u"font"_s;
            else if (typeName == u"VUrl"_s)
                typeName = u"url"_s;
            else if (typeName == u"VByteArray"_s)
                typeName = u"string"_s;
            else if (typeName != u"int"_s && typeName != u"double"_s && typeName != u"bool"_s) {
                // Refused while planning, because callSetter() has no way to pass an argument of
                // another type.
                fail(where, u"Property \"%1\" of type %2 cannot be set by this engine"_s.arg(
                                property, target.typeName));
                return false;
            }
        }
        *kind = vZelPropertyKind(typeName);
        if (value.kind == Constant::Object && isValueType(typeName)) {
            // Begins with the type's default, so members the literal does not mention keep their
            // default values.
            VVariant converted = defaultValue(*kind);
            for (const auto &member : value.members) {
                VString error;
                if (!setValueTypeMember(typeName, &converted, member.first,
                                        constantToVariant(member.second), &error)) {
                    fail(where, error);
                    return false;
                }
            }
            *result = converted;
            return true;
        }
        // Numbers for numbers and strings for strings, as the conversion
        // below would give them, without a value made in between.
        if (value.kind == Constant::Number &&
            (*kind == VZelPropertyKind::Real ||
             (*kind == VZelPropertyKind::Int && std::isfinite(value.number) &&
              std::fabs(value.number) < 2147483648.0))) {
            *result = *kind == VZelPropertyKind::Real ? VVariant(value.number)
                                                      : VVariant(int(std::trunc(value.number)));
            return true;
        }
        if (value.kind == Constant::String && *kind == VZelPropertyKind::String) {
            *result = VVariant(value.text);
            return true;
        }
        if (!vZelConvertToPropertyKind(*kind, constantToVariant(value), result)) {
            fail(where, u"Invalid property assignment: %1 expected"_s.arg(typeName));
            return false;
        }
        return true;
    }

    // Declared properties and objectName need no setter. For native ones this confirms that the
    // setter exists and takes one parameter, so the mistake is reported with its position at load
    // time and not when an object is made.
    bool checkWritable(const Target &target, const VString &property, const ObjectPlan *object,
                       const Where &where)
    {
        if (target.kind != Target::Native && target.kind != Target::Extension)
            return true;
        // lookup() finds native properties at the bottom plan only, so the class to search for the
        // setter is the bottom's, not that of the object bound.
        const VMetaObject *metaObject = target.kind == Target::Native
                                            ? bottom(object)->nativeType.metaObject
                                            : bottom(object)->extensionType.metaObject;
        const VByteArray setter = target.setter.toUtf8();
        const int index =
            target.setter.isEmpty() ? -1 : metaObject->indexOfMethod(setter.constData());
        const VyrPrivate::MethodRecord *record =
            index >= 0 ? metaObject->methodRecord(index) : nullptr;
        if (!record || record->parameterTypes.size() != 1) {
            fail(where, u"Property \"%1\" of %2 cannot be written by this engine"_s.arg(
                            property, VString::fromUtf8(metaObject->className())));
            return false;
        }
        return true;
    }

    // A script binding (or a declaration's initial value) of `name`.
    bool planScript(ObjectPlan *object, const VString &name, Statement *statement,
                    const Where &where, PlanList<Assignment> *into,
                    const VString &group = VString())
    {
        // Inside a group a name like onX is not a signal handler, so it takes the ordinary path
        // there.
        if (isSignalHandlerName(name) && group.isEmpty())
            return planHandler(object, name, statement, where);
        auto *expressionStatement = cast<ExpressionStatement>(statement);
        if (!expressionStatement) {
            fail(where,
                 u"The binding of \"%1\" is a block of code; this engine runs no JavaScript"_s.arg(
                     name));
            return false;
        }
        // A grouped binding is named in messages as it is meant, for example "font.pixelSize".
        ConstantEvaluator evaluator(group.isEmpty() ? name : group + u'.' + name, &m_texts);
        Constant value;
        if (!evaluator.evaluate(expressionStatement->expression, &value)) {
            fail(where, evaluator.error());
            return false;
        }
        if (!group.isEmpty()) {
            Assignment assignment;
            assignment.where = where;
            // The property holding the value is looked up under the group's name; the member is
            // checked separately below.
            const Target target = lookup(object, group);
            if (target.kind != Target::Declared || !isValueType(target.typeName)) {
                fail(where,
                     target.kind == Target::None
                         ? u"Cannot assign to non-existent property \"%1\""_s.arg(group)
                         : u"Grouped bindings of \"%1\" are not supported by this engine"_s.arg(
                               group));
                return false;
            }
            // A trial on a default value whose result is dropped. It brings out an unknown member
            // or a wrong type now, with a position, instead of during creation.
            VVariant probe = defaultValue(target.typeName);
            VString error;
            if (!setValueTypeMember(target.typeName, &probe, name, constantToVariant(value),
                                    &error)) {
                fail(where, error);
                return false;
            }
            assignment.property = group;
            assignment.subProperty = name;
            assignment.target = target;
            // Stored as evaluated: the Builder runs setValueTypeMember() on the real value, which
            // converts it again. The entry goes to the object's groups, not to `into`.
            assignment.value = constantToVariant(value);
            object->groups.append(std::move(assignment));
            return true;
        }
        Target target = lookup(object, name);
        if (target.kind == Target::None) {
            fail(where, u"Cannot assign to non-existent property \"%1\""_s.arg(name));
            return false;
        }
        // Tested before the entry is made, since a property that cannot be set needs no
        // conversion.
        if (!checkWritable(target, name, object, where))
            return false;
        // Made in its place; a failure from here on ends the whole plan.
        Assignment &assignment = into->emplace_back();
        assignment.where = where;
        if (!convert(target, name, value, where, &assignment.value, &assignment.kind))
            return false;
        assignment.property = name;
        // Moved only now, because the conversion above still reads the target.
        assignment.target = std::move(target);
        return true;
    }

    // Signal handlers: only an empty one can be honoured without JavaScript.
    bool planHandler(const ObjectPlan *object, const VString &name, Statement *statement,
                     const Where &where, const VStringList &attachedSignals = VStringList(),
                     bool attached = false)
    {
        // "onClicked" gives the signal "clicked": the third letter is made small and the rest is
        // kept.
        const VString signal = name.mid(2, 1).toLower() + name.mid(3);
        bool known = attached ? attachedSignals.contains(signal) : hasSignal(object, signal);
        // A property brings its change signal with it. "widthChanged" loses the seven letters of
        // "Changed", and if a property "width" exists, the handler is accepted without a declared
        // signal.
        if (!known && !attached && signal.endsWith(u"Changed"_s))
            known = lookup(object, signal.left(signal.size() - 7)).kind != Target::None;
        if (!known) {
            fail(where, u"Cannot assign a handler to non-existent signal \"%1\""_s.arg(name));
            return false;
        }
        // Two forms count as empty, `{}` and a function without a body. An accepted handler leaves
        // nothing in the plan, as there is nothing to run.
        bool empty = false;
        if (auto *block = cast<Block>(statement)) {
            empty = !block->statements;
        } else if (auto *expression = cast<ExpressionStatement>(statement)) {
            auto *function =
                expression->expression ? expression->expression->asFunctionDefinition() : nullptr;
            empty = function && !function->body;
        }
        if (!empty) {
            fail(where,
                 u"The signal handler \"%1\" has code; this engine runs no JavaScript"_s.arg(name));
            return false;
        }
        return true;
    }

    // Plans a `signal` or `property` member. A property is refused for forms this engine cannot
    // hold, then added to the object, and only then is its initial value planned as a binding of
    // the same name.
    bool planDeclaration(ObjectPlan *object, UiPublicMember *member, int depth)
    {
        const VString name = nameText(member->name);
        const Where where = whereOf(member->identifierToken);
        if (member->type == UiPublicMember::Signal) {
            object->declaredSignals.append(name);
            return true;
        }
        const VString typeName = typeText(member->memberType);
        const VZelPropertyKind kind = vZelPropertyKind(typeName);
        if (!member->typeModifier.isEmpty()) {
            fail(where, u"List properties are not supported by this engine"_s);
            return false;
        }
        // Declared properties live in a VZelObject, so an object that ends in a native type has no
        // place for them.
        if (const ObjectPlan *base = bottom(object); base->native) {
            fail(where, u"Properties declared on the native type %1 are not supported by this "
                        u"engine"_s.arg(base->nativeType.elementName));
            return false;
        }
        if (typeName == u"alias"_s) {
            fail(where, u"Property aliases are not supported by this engine"_s);
            return false;
        }
        if (kind == VZelPropertyKind::Object) {
            // An object type must name a type.
            ObjectPlan probe;
            if (!resolveType(typeName, where, &probe, depth))
                return false;
        }
        Declaration declaration;
        declaration.name = name;
        declaration.typeName = typeName;
        declaration.kind = kind;
        // The starting value. foldConstants() may later replace it with the constant the property
        // is bound to.
        declaration.initial = defaultValue(kind);
        declaration.required = member->isRequired();
        declaration.isDefault = member->isDefaultMember();
        // Must come before the initial value is planned, because planScript() and
        // planObjectBinding() find the property and its slot through lookup(). The base layout is
        // passed so that a name declared again keeps the base's slot.
        object->addDeclaration(std::move(declaration), object->baseDocument
                                                           ? &object->baseDocument->rootLayout()
                                                           : nullptr);
        if (member->statement)
            return planScript(object, name, member->statement, where, &object->values);
        if (auto *binding = cast<UiObjectBinding>(member->binding))
            return planObjectBinding(object, name, binding, depth);
        if (member->binding) {
            fail(where, u"List bindings are not supported by this engine"_s);
            return false;
        }
        return true;
    }

    // Plans `name: Type { ... }`. The property has to be declared with an object type or `var`;
    // native properties are refused because setters here take plain values only. The nested object
    // is planned completely before the assignment is added.
    bool planObjectBinding(ObjectPlan *object, const VString &name, UiObjectBinding *node,
                           int depth)
    {
        const Where where =
            whereOf(node->qualifiedTypeNameId ? node->qualifiedTypeNameId->identifierToken
                                              : VZelJS::SourceLocation());
        // The form `Type on name { }`, which would act on the property over time instead of giving
        // it a value.
        if (node->hasOnToken) {
            fail(where, u"Interceptors and value sources are not supported by this engine"_s);
            return false;
        }
        const Target target = lookup(object, name);
        const VZelPropertyKind kind = vZelPropertyKind(target.typeName);
        const bool objectType = kind == VZelPropertyKind::Var || kind == VZelPropertyKind::Object;
        if (target.kind != Target::Declared || !objectType) {
            fail(where, target.kind == Target::None
                            ? u"Cannot assign to non-existent property \"%1\""_s.arg(name)
                            : u"Cannot assign an object to property \"%1\""_s.arg(name));
            return false;
        }
        Assignment assignment;
        assignment.property = name;
        assignment.target = target;
        assignment.kind = kind;
        assignment.where = where;
        // One level deeper, which is what the limit in planObject() counts. If it fails, the inner
        // call has already recorded the message.
        assignment.object = planObject(node->qualifiedTypeNameId, node->initializer, depth + 1);
        if (!assignment.object)
            return false;
        object->values.append(std::move(assignment));
        return true;
    }

    // `Type.name: value`: the attached object of a native type.
    bool planAttached(ObjectPlan *object, const VString &typeName, const VString &name,
                      Statement *statement, const Where &where)
    {
        // Searched first, so that a second binding on the same type joins the existing block and
        // the type is resolved once for this object.
        AttachedBlock *block = nullptr;
        for (AttachedBlock &existing : object->attached) {
            if (existing.type.elementName == typeName)
                block = &existing;
        }
        // Component is not looked up as a type. Its two handlers are checked against a fixed list,
        // and like other handlers they pass only if they are empty.
        if (typeName == u"Component"_s) {
            if (!isSignalHandlerName(name)) {
                fail(where, u"Cannot assign to non-existent property \"%1\""_s.arg(name));
                return false;
            }
            return planHandler(object, name, statement, where,
                               VStringList{u"completed"_s, u"destruction"_s}, true);
        }
        if (!block) {
            ObjectPlan probe;
            if (!resolveType(typeName, where, &probe, 0))
                return false;
            // Attached properties come from the native type, also when the written name is a
            // document based on one.
            const ObjectPlan *native = bottom(&probe);
            if (!native->native || !native->nativeType.attachedProperties) {
                fail(where, u"%1 has no attached properties"_s.arg(typeName));
                return false;
            }
            AttachedBlock created;
            created.type = native->nativeType;
            object->attached.append(std::move(created));
            // Taken after the append, since adding to the list may move its entries.
            block = &object->attached.last();
        }
        if (isSignalHandlerName(name)) {
            fail(where, u"Attached signal handlers of %1 are not supported by this engine"_s.arg(
                            typeName));
            return false;
        }
        // A temporary plan that poses as a native object of the attached class. With it,
        // planScript() can look up, convert and check the binding just as for an ordinary native
        // property.
        ObjectPlan attachedObject;
        attachedObject.native = true;
        attachedObject.nativeType.metaObject = block->type.attachedType;
        attachedObject.nativeType.elementName = typeName;
        PlanList<Assignment> values;
        if (!planScript(&attachedObject, name, statement, where, &values))
            return false;
        block->assignments.append(values);
        return true;
    }

    // Sorts one member by its syntax and hands it to the matching method. True means the member
    // was planned or may be ignored; false means an error is recorded and the whole document
    // fails.
    bool planMember(ObjectPlan *object, UiObjectMember *member, int depth)
    {
        if (auto *binding = cast<UiScriptBinding>(member)) {
            const Where where = whereOf(binding->qualifiedId->identifierToken);
            UiQualifiedId *first = binding->qualifiedId;
            if (!first->next) {
                const VString name = nameText(first->name());
                if (name == u"id"_s)
                    return true; // ids name objects for scripts, which do not run here
                return planScript(object, name, binding->statement, where, &object->values);
            }
            // At most one dot is handled: `font.pixelSize` passes, `a.b.c` does not.
            if (first->next->next) {
                fail(where, u"Nested grouped bindings are not supported by this engine"_s);
                return false;
            }
            const VString head = nameText(first->name());
            const VString name = nameText(first->next->name());
            // The first letter decides: a capital one names a type with attached properties, a
            // small one a property of this object whose member is being set.
            if (head.at(0).isUpper())
                return planAttached(object, head, name, binding->statement, where);
            return planScript(object, name, binding->statement, where, &object->groups, head);
        }
        if (auto *declaration = cast<UiPublicMember>(member))
            return planDeclaration(object, declaration, depth);
        // Comes after the script bindings and declarations; an object given to a property has a
        // node class of its own, distinct from a child object.
        if (auto *binding = cast<UiObjectBinding>(member)) {
            if (binding->qualifiedId->next) {
                fail(whereOf(binding->qualifiedId->identifierToken),
                     u"Grouped object bindings are not supported by this engine"_s);
                return false;
            }
            return planObjectBinding(object, nameText(binding->qualifiedId->name()), binding,
                                     depth);
        }
        if (auto *definition = cast<UiObjectDefinition>(member)) {
            UiQualifiedId *type = definition->qualifiedTypeNameId;
            // A definition with a single name and a small first letter is not an object: types
            // start with a capital. A qualified name such as `a.Item` has a second part and stays
            // an object.
            if (type && !type->next && !type->name().isEmpty() && !type->name().at(0).isUpper()) {
                // "font { pixelSize: 22 }": a block of grouped bindings.
                const VString group = nameText(type->name());
                for (UiObjectMemberList *it =
                         definition->initializer ? definition->initializer->members : nullptr;
                     it; it = it->next) {
                    auto *inner = cast<UiScriptBinding>(it->member);
                    // Inside the braces only simple `name: value` lines are possible, as the group
                    // allows no deeper members or nested objects.
                    if (!inner || inner->qualifiedId->next) {
                        fail(whereOf(type->identifierToken),
                             u"Only constant bindings are supported in the group \"%1\""_s.arg(
                                 group));
                        return false;
                    }
                    if (!planScript(object, nameText(inner->qualifiedId->name()), inner->statement,
                                    whereOf(inner->qualifiedId->identifierToken), &object->groups,
                                    group))
                        return false;
                }
                return true;
            }
            // A child without a property name. It is only collected here; where it goes is settled
            // when all members are known.
            auto child = planObject(type, definition->initializer, depth + 1);
            if (!child)
                return false;
            object->children.append(child);
            return true;
        }
        if (auto *source = cast<UiSourceElement>(member)) {
            if (cast<FunctionDeclaration>(source->sourceElement))
                return true; // declared; nothing calls it without JavaScript
            fail(whereOf(source->firstSourceLocation()),
                 u"Variable declarations in objects are not supported by this engine"_s);
            return false;
        }
        if (cast<UiEnumDeclaration>(member) || cast<UiInlineComponent>(member))
            return true; // declarations only; their uses are refused where they occur
        if (auto *required = cast<UiRequired>(member)) {
            fail(whereOf(required->requiredToken),
                 u"\"required\" statements are not supported by this engine"_s);
            return false;
        }
        if (auto *array = cast<UiArrayBinding>(member)) {
            fail(whereOf(array->qualifiedId->identifierToken),
                 u"List bindings are not supported by this engine"_s);
            return false;
        }
        fail(whereOf(member->firstSourceLocation()),
             u"This kind of object member is not supported by this engine"_s);
        return false;
    }

    // Plans an object and, through its members, everything nested in it. The order is fixed: the
    // type first, since members are looked up in its base; then the count of inherited properties,
    // from which new slots continue; then the members; then folding and the default property,
    // which need all members.
    std::shared_ptr<ObjectPlan> planObject(UiQualifiedId *type, UiObjectInitializer *initializer,
                                           int depth)
    {
        const Where where = whereOf(type ? type->identifierToken : VZelJS::SourceLocation());
        if (depth >= MaximumObjectDepth)
            return fail(where, u"Objects are nested deeper than %1 levels"_s.arg(
                                   VString::number(MaximumObjectDepth)));
        auto object = std::make_shared<ObjectPlan>();
        object->typeName = typeText(type);
        object->where = where;
        object->reserveFor(initializer ? initializer->members : nullptr);
        if (!resolveType(object->typeName, where, object.get(), depth))
            return nullptr;
        if (object->baseDocument) {
            // The base's root is finished, so its count covers its own bases as well and one step
            // is enough.
            const ObjectPlan *base = object->baseDocument->root.get();
            object->zelObject = base->zelObject;
            object->propertyCount = base->propertyCount;
        } else {
            object->zelObject = object->plain;
        }
        for (UiObjectMemberList *it = initializer ? initializer->members : nullptr; it;
             it = it->next) {
            if (!planMember(object.get(), it->member, depth))
                return nullptr;
        }
        // Waits for the last member, because whether a property is bound just once cannot be known
        // earlier.
        foldConstants(object.get());
        if (!object->children.isEmpty()) {
            object->defaultProperty = defaultPropertyOf(object.get());
            const Target target = lookup(object.get(), object->defaultProperty);
            // The default property has to be able to hold an object, so only an object type or
            // `var` will do. Without any default property the first child is reported.
            if (object->defaultProperty.isEmpty() ||
                (isSupportedPropertyType(target.typeName) && target.typeName != u"var"_s)) {
                return fail(object->children.first()->where,
                            u"Cannot assign to non-existent default property"_s);
            }
            // A property holds a single object here, so a second child would replace the first;
            // the message points at that second child.
            if (object->children.size() > 1)
                return fail(object->children.at(1)->where,
                            u"Cannot assign multiple values to the default property \"%1\""_s.arg(
                                object->defaultProperty));
        }
        return object;
    }

    // A constant bound once to a property the object itself declares is
    // the declaration's initial value: the object is made holding it rather
    // than the type's default, which the binding would replace before
    // anything reads it. A property bound more than once, or by a value
    // converted for another type than the one declared last, keeps its
    // bindings in order.
    static void foldConstants(ObjectPlan *object)
    {
        // A plan that does not end in VyrObject is left alone, as is one with nothing to fold.
        if (!object->zelObject || object->declarations.isEmpty() || object->values.isEmpty())
            return;
        const auto slots = size_t(object->propertyCount);
        // Up to this many properties the two tables live on the stack, sparing an allocation for
        // each small object.
        constexpr size_t Kept = 16;
        int countsKept[Kept] = {};
        vsizetype declaredKept[Kept];
        std::vector<int> countsMade;
        std::vector<vsizetype> declaredMade;
        int *counts = countsKept;
        vsizetype *declared = declaredKept;
        if (slots > Kept) {
            countsMade.assign(slots, 0);
            declaredMade.assign(slots, -1);
            counts = countsMade.data();
            declared = declaredMade.data();
        } else {
            std::fill(declaredKept, declaredKept + Kept, vsizetype(-1));
        }
        // A later declaration of the same slot overwrites the earlier one, so the table ends up
        // with the last declaration, whose type decides.
        for (vsizetype i = 0; i < object->declarations.size(); ++i)
            declared[object->declarations.at(i).slot] = i;
        // Object bindings count too: a property given a constant and then an object has two
        // bindings and must keep both in order.
        for (const Assignment &assignment : std::as_const(object->values)) {
            if (assignment.target.kind == Target::Declared)
                ++counts[assignment.target.slot];
        }
        for (Assignment &assignment : object->values) {
            if (assignment.target.kind != Target::Declared || assignment.object ||
                counts[assignment.target.slot] != 1)
                continue;
            // -1 means the slot belongs to a base document. Its declaration is shared by every
            // document based on it, so it must not take this object's value, and the binding
            // stays.
            const vsizetype index = declared[assignment.target.slot];
            if (index < 0 || object->declarations.at(index).kind != assignment.kind)
                continue;
            // The builder skips a folded binding: its value moves.
            object->declarations[size_t(index)].initial = std::move(assignment.value);
            // Example: `property int w: 3` leaves the declaration with the initial value 3 and
            // this entry marked. The entry itself stays in the list because collectRequired()
            // still has to see that the property is bound.
            assignment.folded = true;
        }
    }

    // The text of a name, shared with its earlier uses.
    VString nameText(VStringView name) { return m_texts.text(name); }

    // A written type name ("Item", "VB.Rectangle").
    VString typeText(UiQualifiedId *id)
    {
        if (id && !id->next)
            return nameText(id->name());
        return typeNameText(id);
    }

    // Shared by the names in the document and the string literals of the evaluator.
    SharedTexts m_texts;

    VZelEnginePrivate *m_engine;
    // Borrowed from loadInto() and passed on to nested Planners; it is what makes cycles across
    // documents visible.
    VList<VString> *m_loading;
    DocumentPlan *m_current = nullptr;
    // Empty means no failure so far. resolveTypeOnce() relies on that to tell "not found" from
    // "failed".
    VString m_error;
    VString m_unavailableModule;
    std::shared_ptr<VZelJSImporter> m_importer;
    // By full path, with true or false as found at the first question; the file system is not
    // asked again while this Planner lives.
    VHash<VString, bool> m_fileExists;
    // Successful resolutions by written name (only the type fields are set).
    VHash<VString, ObjectPlan> m_resolvedTypes;
    // Belongs together with m_lastResolved: the pointer may be used only for exactly this name.
    VString m_lastResolvedName;
    const ObjectPlan *m_lastResolved = nullptr;
};

// ---------------------------------------------------------------------------
// Creating objects from a plan.

bool callSetter(VObject *object, const VString &setter, const VVariant &value)
{
    // Finds the setter by name and calls it through its record, with the value converted to the
    // parameter's type. Returns false without calling if there is no such method, it does not take
    // one parameter, or its type is not in the list below.
    const VMetaObject *metaObject = object->metaObject();
    const VByteArray name = setter.toUtf8();
    const int index = metaObject->indexOfMethod(name.constData());
    const VyrPrivate::MethodRecord *record = index >= 0 ? metaObject->methodRecord(index) : nullptr;
    if (!record || record->parameterTypes.size() != 1 || !record->invoker)
        return false;
    const std::string &type = record->parameterTypes.front();
    // The first entry is left null, and the second points to the argument. Each branch uses a
    // local variable of the exact parameter type, which lives until the call returns.
    void *argv[2] = {nullptr, nullptr};
    if (type == "int") {
        int v = value.toInt();
        argv[1] = &v;
        record->invoker(object, argv);
    } else if (type == "double") {
        double v = value.toDouble();
        argv[1] = &v;
        record->invoker(object, argv);
    } else if (type == "float") {
        float v = float(value.toDouble());
        argv[1] = &v;
        record->invoker(object, argv);
    } else if (type == "bool") {
        bool v = value.toBool();
        argv[1] = &v;
        record->invoker(object, argv);
    } else if (type == "VString") {
        VString v = value.toString();
        argv[1] = &v;
        record->invoker(object, argv);
    } else if (type == "VByteArray") {
        VByteArray v = value.toString().toUtf8();
        argv[1] = &v;
        record->invoker(object, argv);
    } else if (type == "VFont") {
        VFont v = value.value<VFont>();
        argv[1] = &v;
        record->invoker(object, argv);
    } else {
        return false;
    }
    return true;
}

// Carries out a plan. make() and makeBase() call each other down the chain of base documents, so
// the object is created at the bottom and every document on the way back up adds its declarations
// and bindings, the base's before the derived one's.
class Builder
{
public:
    // `error` must not be null, since failing steps write through it. On failure the return value
    // is null and what had been made is deleted.
    VObject *build(const ObjectPlan &plan, VObject *parent, VString *error)
    {
        m_error = error;
        return make(plan, parent);
    }

private:
    // `properties`: how many the finished object holds, room made at once.
    VObject *makeBase(const ObjectPlan &plan, VObject **extension, vsizetype properties)
    {
        // The base is built in full without a parent; the parent is set by the outermost make().
        // The total of properties travels down unchanged, so that the object at the bottom
        // reserves room for all levels at once.
        if (plan.baseDocument)
            return make(*plan.baseDocument->root, nullptr, extension, properties);
        if (plan.plain) {
            auto *object = new VZelObject;
            object->reserveProperties(properties);
            return object;
        }
        VObject *object = plan.nativeType.create();
        if (object && plan.hasExtension && plan.extensionType.create) {
            *extension = plan.extensionType.create();
            if (*extension)
                (*extension)->setParent(object);
        }
        return object;
    }

    // Does the steps for one document level: base, declarations, values, groups, attached objects,
    // children. After the base is made, every failure deletes the object, which takes the children
    // already attached to it along.
    VObject *make(const ObjectPlan &plan, VObject *parent, VObject **extensionOut = nullptr,
                  vsizetype properties = -1)
    {
        VObject *extension = nullptr;
        // -1 marks the outermost call, where the plan's own count is the total. Calls made for
        // base documents receive that total, which their own count may fall short of.
        VObject *object =
            makeBase(plan, &extension, properties >= 0 ? properties : plan.propertyCount);
        if (!object)
            return nullptr;
        // Passed up, so that a document based on this one can set properties of the extension too.
        if (extensionOut)
            *extensionOut = extension;
        // Objects made from VyrObject are VZelObjects; a native type's may be one.
        auto *zelObject =
            plan.zelObject ? static_cast<VZelObject *>(object) : dynamic_cast<VZelObject *>(object);
        // Before the assignments, which address properties by slot and need them in place. Folded
        // constants enter here as the initial value.
        for (const Declaration &declaration : plan.declarations) {
            if (zelObject)
                zelObject->declarePropertyAt(declaration.slot, declaration.name,
                                             declaration.typeName, declaration.kind,
                                             declaration.initial);
        }
        // Planning refuses this for native types already; the test here keeps declarations from
        // being dropped silently if such a plan does reach the Builder.
        if (!plan.declarations.isEmpty() && !zelObject) {
            *m_error =
                u"Properties declared on the native type %1 are not supported by this engine"_s.arg(
                    VString::fromUtf8(object->metaObject()->className()));
            delete object;
            return nullptr;
        }
        for (const Assignment &assignment : plan.values) {
            if (assignment.folded)
                continue;
            bool assigned = false;
            if (assignment.object) {
                // Made with the object as its parent, so that if a later step fails, deleting the
                // object removes the child as well.
                VObject *child = make(*assignment.object, object);
                if (!child) {
                    delete object;
                    return nullptr;
                }
                assigned =
                    assign(object, zelObject, extension, assignment, VVariant::fromValue(child));
            } else {
                assigned = assign(object, zelObject, extension, assignment, assignment.value);
            }
            if (!assigned) {
                delete object;
                return nullptr;
            }
        }
        // Grouped bindings after the whole values they change.
        for (const Assignment &assignment : plan.groups) {
            // A member cannot be set in place: the whole value is read, one member is changed in
            // the copy, and the copy is written back. Two grouped bindings on one property
            // therefore add up, because the second reads what the first wrote.
            VVariant whole = zelObject
                                 ? zelObject->property(assignment.property.toUtf8().constData())
                                 : VVariant();
            VString error;
            if (!zelObject ||
                !setValueTypeMember(assignment.target.typeName, &whole, assignment.subProperty,
                                    assignment.value, &error) ||
                !zelObject->setProperty(assignment.property, whole)) {
                *m_error = error.isEmpty() ? u"Cannot set %1.%2"_s.arg(assignment.property,
                                                                       assignment.subProperty)
                                           : error;
                delete object;
                return nullptr;
            }
        }
        for (const AttachedBlock &block : plan.attached) {
            // Asked for once per block; the bindings that follow all go to the object it returns.
            VObject *attached = block.type.attachedProperties(object);
            if (!attached) {
                *m_error = u"%1 gave no attached object"_s.arg(block.type.elementName);
                delete object;
                return nullptr;
            }
            for (const Assignment &assignment : block.assignments) {
                if (!callSetter(attached, assignment.target.setter, assignment.value)) {
                    *m_error =
                        u"Cannot set %1.%2"_s.arg(block.type.elementName, assignment.property);
                    delete object;
                    return nullptr;
                }
            }
        }
        // The Planner lets at most one child through. It is parented to the object and also
        // assigned to the default property.
        for (const auto &childPlan : plan.children) {
            VObject *child = make(*childPlan, object);
            if (!child) {
                delete object;
                return nullptr;
            }
            if (zelObject &&
                !zelObject->setProperty(plan.defaultProperty, VVariant::fromValue(child))) {
                *m_error =
                    u"Cannot assign to the default property \"%1\""_s.arg(plan.defaultProperty);
                delete object;
                return nullptr;
            }
        }
        // The last step: the object joins its parent only when it is complete, so the parent does
        // not receive one that is then deleted.
        if (parent)
            object->setParent(parent);
        return object;
    }

    // Sends a value the way its target was planned: by slot, through a setter of the object or its
    // extension, or as the object's name. Whatever goes wrong gives the same message here, and the
    // caller cleans up.
    bool assign(VObject *object, VZelObject *zelObject, VObject *extension,
                const Assignment &assignment, const VVariant &value)
    {
        bool ok = false;
        switch (assignment.target.kind) {
        case Target::Declared:
            if (zelObject)
                ok = zelObject->setPropertyAt(assignment.target.slot, assignment.property,
                                              assignment.kind, value);
            break;
        case Target::Native:
            ok = callSetter(object, assignment.target.setter, value);
            break;
        case Target::Extension:
            // The extension can be missing although planned, since creating it may have given
            // nothing.
            ok = extension && callSetter(extension, assignment.target.setter, value);
            break;
        case Target::ObjectName:
            object->setObjectName(value.toString());
            ok = true;
            break;
        case Target::None:
            break;
        }
        if (!ok)
            *m_error = u"Cannot assign to property \"%1\""_s.arg(assignment.property);
        return ok;
    }

    VString *m_error = nullptr;
};

// Gathers the required names and the bound names over the whole chain of base documents, for the
// caller to compare. A property required in a base and bound in the derived document is thereby
// satisfied. Folded bindings are still in `values` and count.
void collectRequired(const ObjectPlan *plan, VStringList *required, VStringList *set)
{
    // The most derived document's bindings count first.
    for (const Assignment &assignment : plan->values)
        set->append(assignment.property);
    for (const Declaration &declaration : plan->declarations) {
        if (declaration.required)
            required->append(declaration.name);
    }
    if (plan->baseDocument)
        collectRequired(plan->baseDocument->root.get(), required, set);
}

} // namespace

// ---------------------------------------------------------------------------

VZelComponent::VZelComponent(VZelEngine *engine, VObject *parent)
    : VObject(parent), d(std::make_unique<VZelComponentPrivate>())
{
    d->engine = engine;
}

VZelComponent::VZelComponent(VZelEngine *engine, const VUrl &url, VObject *parent)
    : VZelComponent(engine, parent)
{
    // Loading is done within the call, so a component made with a URL is Ready or in Error when
    // the constructor returns.
    loadUrl(url);
}

VZelComponent::VZelComponent(VZelEngine *engine, const VString &fileName, VObject *parent)
    : VZelComponent(engine, parent)
{
    // A leading colon marks a resource: ":/ui/Main.zel" becomes "vrc:/ui/Main.zel". Other names
    // are files and are made absolute first, so that a relative one refers to the working
    // directory of this moment.
    loadUrl(fileName.startsWith(u':')
                ? VUrl(u"vrc"_s + fileName)
                : VUrl::fromLocalFile(VFileInfo(fileName).absoluteFilePath()));
}

// Defined here, where VZelComponentPrivate is a complete type; the unique pointer needs that to
// delete it.
VZelComponent::~VZelComponent() = default;

namespace {

// The way back from a URL to something that can be opened, "vrc:/ui/Main.zel" to ":/ui/Main.zel".
// An empty text stands for any other scheme, and loadInto() refuses it.
VString localPathOf(const VUrl &url)
{
    if (url.isLocalFile())
        return url.toLocalFile();
    if (url.scheme() == u"vrc"_s)
        return u":"_s + url.path();
    return VString();
}

// The single path for loading, from a URL or from memory. It leaves the component either Ready
// with a plan and a compilation unit, or in Error with a message and no plan.
void loadInto(VZelComponentPrivate *d, const VUrl &url, const VString *contents)
{
    // Everything from an earlier load is cleared first, so that a failed load cannot leave the
    // previous document available for creation.
    d->url = url;
    d->plan.reset();
    d->compilationUnit.reset();
    d->errorString.clear();
    d->status = VZelComponent::Loading;
    VString path = localPathOf(url);
    // Data given without a URL stands in the working directory: its relative
    // imports and document types resolve there.
    if (path.isEmpty() && contents && url.isEmpty())
        path = VDir::currentPath() + u"/inline-data.zel"_s;
    // Checked before the Planner is made, because that takes the engine's private data.
    if (path.isEmpty() || !d->engine) {
        d->status = VZelComponent::Error;
        d->errorString =
            d->engine ? u"%1: The engine reads local files and resources only"_s.arg(url.toString())
                      : u"%1: The component has no engine"_s.arg(url.toString());
        return;
    }
    // Empty for the document the component loads; it grows only while base documents are being
    // planned.
    VList<VString> loading;
    Planner planner(d->engine->d_func(), &loading);
    d->plan = planner.planFile(path, url.toString(), contents);
    if (!d->plan) {
        d->status = VZelComponent::Error;
        d->errorString = planner.error();
        if (!planner.unavailableModule().isEmpty()) {
            // Status and message are set before this report, so the component is in its final
            // state whatever the call does. The byte array keeps the name alive for the duration
            // of the call.
            const VByteArray module = planner.unavailableModule().toUtf8();
            vUnavailableFacility(module.constData(), UnavailableReason);
        }
        return;
    }
    // Kept by the component separately and as const, apart from the document in the plan.
    d->compilationUnit = std::make_shared<const VKiln::CompiledData::CompilationUnit>(
        d->plan->document->javaScriptCompilationUnit);
    d->status = VZelComponent::Ready;
}

} // namespace

void VZelComponent::loadUrl(const VUrl &url)
{
    loadInto(d.get(), url, nullptr);
}

void VZelComponent::setData(const VByteArray &data, const VUrl &url)
{
    // The bytes are read as UTF-8. The text needs to live only for the call below, as loading is
    // finished when it returns. `url` is used for messages and as the place from which relative
    // imports resolve.
    const VString contents = VString::fromUtf8(data);
    loadInto(d.get(), url, &contents);
}

VZelComponent::Status VZelComponent::status() const
{
    return d->status;
}

// Holds the message of a failed load, or of the last failed creation. The latter does not change
// status(), and a later successful creation does not clear the text.
VString VZelComponent::errorString() const
{
    return d->errorString;
}

VUrl VZelComponent::url() const
{
    return d->url;
}

VZelEngine *VZelComponent::engine() const
{
    return d->engine;
}

VObject *VZelComponent::create()
{
    return createWithInitialProperties(VVariantMap());
}

// Builds a new object from the plan, which is only read, so the call can be repeated. The result
// has no parent. Null means failure, with errorString() telling why; if the component is not
// Ready, that is still the text from loading.
VObject *VZelComponent::createWithInitialProperties(const VVariantMap &initialProperties)
{
    if (d->status != Ready || !d->plan)
        return nullptr;
    // Checked before anything is built: each required property must be bound in the documents or
    // be given in `initialProperties`.
    VStringList required;
    VStringList set;
    collectRequired(d->plan->root.get(), &required, &set);
    for (const VString &name : required) {
        if (!set.contains(name) && !initialProperties.contains(name)) {
            d->errorString =
                u"%1: Required property %2 was not initialized"_s.arg(d->plan->urlText, name);
            return nullptr;
        }
    }
    VString error;
    VObject *object = Builder().build(*d->plan->root, nullptr, &error);
    if (!object) {
        d->errorString = u"%1: %2"_s.arg(d->plan->urlText, error);
        return nullptr;
    }
    // Null for an object that is not a VZelObject; any initial property then ends in an error.
    auto *zelObject = dynamic_cast<VZelObject *>(object);
    // Applied after the document's own bindings, so that a value given here replaces the one
    // written there. If one cannot be set, the object is deleted, not returned half set up.
    for (auto it = initialProperties.cbegin(); it != initialProperties.cend(); ++it) {
        if (!zelObject || !zelObject->setProperty(it.key(), it.value())) {
            d->errorString =
                u"%1: Could not set initial property %2"_s.arg(d->plan->urlText, it.key());
            delete object;
            return nullptr;
        }
    }
    // Comes last, so only objects that are really handed out are recorded.
    vZelRecordCreatedObject(object, d->engine);
    return object;
}
