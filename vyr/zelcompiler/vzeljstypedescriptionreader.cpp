/*
 * Reads the text of a type description, which must hold one "Module" object, and turns each
 * "Component" in it into a filled VZelJSScope with its list of exports. At each level collect()
 * reduces a syntax node to an Object of literal values and child nodes, apply() checks the values
 * against a table of members and stores them through callbacks, and the read functions choose by
 * type name what to do with the children. Errors are gathered rather than thrown: they set one
 * shared failure flag, and reading goes on where it can. A failed read may therefore still have
 * appended scopes.
 */
#include "vyr/zelcompiler/vzeljstypedescriptionreader.h"

#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsast_decl.h"
#include "vyr/zel/vzeljsast_stmt.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljsparser.h"
#include "vyr/zelcompiler/vzeljsscope.h"
#include "vyr/zelcompiler/vzeljsutils.h"

#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>

using namespace VZelJS;

namespace {

// A literal value of a binding.
struct Value
{
    // Lists hold one element type. EmptyList is a kind of its own because "[]" does not tell its
    // element type, so it is accepted both where strings and where integers are expected.
    enum Kind { Invalid, String, Number, Bool, StringList, NumberList, EmptyList };

    // Tells which of the fields below counts. Invalid satisfies no Expect, so a value that was
    // never filled is refused by matches().
    Kind kind = Invalid;
    VString string;
    double number = 0;
    bool boolean = false;
    VStringList strings;
    VList<double> numbers;
    // Start of the whole literal. For an array this is the array itself, so a message about one of
    // its entries points to the start of the list.
    SourceLocation location;
};

// What a member accepts.
enum class Expect { String, Int, Bool, StringList, IntList };

// Completes the message of apply(), as in: "revision" expects an integer. The return after the
// switch covers a value outside the enumerators, for which control would otherwise run off the
// end.
const char *expectedText(Expect expect)
{
    switch (expect) {
    case Expect::String:
        return "a string";
    case Expect::Int:
        return "an integer";
    case Expect::Bool:
        return "a boolean";
    case Expect::StringList:
        return "an array of strings";
    case Expect::IntList:
        return "an array of integers";
    }
    return "a literal";
}

// Accepts whole numbers within the range of int, so that the callbacks can convert with int(value)
// without overflow. With a 32-bit int, 2147483647 passes while 2147483648, 1.5 and NaN do not.
bool isInt(double value)
{
    return std::isfinite(value) && std::trunc(value) == value &&
           value >= double(std::numeric_limits<int>::min()) &&
           value <= double(std::numeric_limits<int>::max());
}

// Gate before a member's callback runs. The callbacks read the field for their kind without
// testing it again, so a new Expect needs a case here as well as in expectedText().
bool matches(const Value &value, Expect expect)
{
    switch (expect) {
    case Expect::String:
        return value.kind == Value::String;
    case Expect::Int:
        return value.kind == Value::Number && isInt(value.number);
    case Expect::Bool:
        return value.kind == Value::Bool;
    case Expect::StringList:
        return value.kind == Value::StringList || value.kind == Value::EmptyList;
    case Expect::IntList:
        // The callback then finds an empty list of numbers.
        if (value.kind == Value::EmptyList)
            return true;
        if (value.kind != Value::NumberList)
            return false;
        // One unfit entry refuses the whole list: [1, 2.5] is no list of integers.
        for (double number : value.numbers) {
            if (!isInt(number))
                return false;
        }
        return true;
    }
    return false;
}

// One object of the description with its bindings and child objects.
struct Object
{
    struct Binding
    {
        VString name;
        // Used for messages about the name, such as an unknown or repeated member. Messages about
        // the value use the location kept in the value.
        SourceLocation nameLocation;
        Value value;
    };

    VString typeName;
    SourceLocation location;
    VList<Binding> bindings;
    // Kept as syntax nodes and collected later by the read function of the parent. The pointers
    // lead into the tree of the parser that is local to Reader::read(), so an Object must not
    // outlive that call.
    VList<AST::UiObjectDefinition *> children;
};

// One row of the table given to apply(): the binding's name, the kind of literal it takes and what
// to do with the value.
struct Member
{
    const char *name;
    Expect expect;
    // Runs at most once per call of apply() and before that call returns, so it may capture locals
    // of the caller by reference.
    std::function<void(const Value &)> apply;
    // Asks for the binding to be present. One whose value was refused still counts as present.
    bool required = false;
};

// Serves one text: the failure flag is set by the first error and not reset, so a second text
// needs a new Reader.
class Reader
{
public:
    // Neither string is owned. Both must be non-null and outlive the reader, because message()
    // writes to them unchecked.
    Reader(const VString &fileName, VString *errors, VString *warnings)
        : m_fileName(fileName), m_errors(errors), m_warnings(warnings)
    {}

    bool read(const VString &text, VList<ExportedScope> *scopes, VStringList *dependencies);

private:
    void message(VString *into, const SourceLocation &location, const VString &text)
    {
        // The separator goes before each message except the first, so the collected text has no
        // trailing newline.
        if (!into->isEmpty())
            into->append(u'\n');
        into->append(VZelJSUtils::locatedMessage(m_fileName, location, text));
    }
    // Makes read() return false in the end but does not stop anything. The caller decides whether
    // to skip a binding, leave the object or carry on.
    void error(const SourceLocation &location, const VString &text)
    {
        m_failed = true;
        message(m_errors, location, text);
    }
    // Leaves the failure flag alone. Unknown members and objects are reported this way, so a
    // description that holds more than this reader knows can still be read with success.
    void warning(const SourceLocation &location, const VString &text)
    {
        message(m_warnings, location, text);
    }

    bool collect(AST::UiObjectDefinition *definition, Object *object);
    bool literal(AST::Statement *statement, Value *value);
    bool literal(AST::ExpressionNode *expression, Value *value);
    void apply(const Object &object, std::initializer_list<Member> members);
    // The children of the skipped object are not looked at. Its own bindings have already passed
    // through collect(), however, so a value there that is no literal still counts as an error.
    void unknownChild(const Object &child, const Object &parent)
    {
        warning(child.location, VString("Unknown object \"%1\" in \"%2\" is skipped")
                                    .arg(child.typeName, parent.typeName));
    }

    void readModule(const Object &module, VList<ExportedScope> *scopes, VStringList *dependencies);
    void readComponent(const Object &component, VList<ExportedScope> *scopes);
    void readProperty(const Object &object, const VZelJSScope::Ptr &scope);
    void readMethod(const Object &object, VZelJSMetaMethodType type, const VZelJSScope::Ptr &scope);
    void readEnum(const Object &object, const VZelJSScope::Ptr &scope);
    bool readExport(const VString &text, Export *result);

    VString m_fileName;
    VString *m_errors;
    VString *m_warnings;
    bool m_failed = false;
};

// The right side of a binding is a statement. Only a plain expression can hold a literal, so a
// block, for instance, is refused here.
bool Reader::literal(AST::Statement *statement, Value *value)
{
    auto *expression = AST::cast<AST::ExpressionStatement>(statement);
    if (!expression || !expression->expression)
        return false;
    return literal(expression->expression, value);
}

// Returns false for anything that is not a literal. The value may be partly filled by then, for
// example with its location or the first entries of a list, so callers drop it on failure.
bool Reader::literal(AST::ExpressionNode *expression, Value *value)
{
    value->location = expression->firstSourceLocation();
    if (auto *text = AST::cast<AST::StringLiteral>(expression)) {
        value->kind = Value::String;
        value->string = VString(text->value());
        return true;
    }
    if (auto *number = AST::cast<AST::NumericLiteral>(expression)) {
        value->kind = Value::Number;
        value->number = number->value;
        return true;
    }
    // A negative number is a minus applied to a literal, not a literal of its own. The minus must
    // stand directly before the number: -1 gives -1, while a second minus before it is refused.
    // There is no case for a leading plus.
    if (auto *minus = AST::cast<AST::UnaryMinusExpression>(expression)) {
        auto *number = AST::cast<AST::NumericLiteral>(minus->expression);
        if (!number)
            return false;
        value->kind = Value::Number;
        value->number = -number->value;
        return true;
    }
    if (AST::cast<AST::TrueLiteral>(expression) || AST::cast<AST::FalseLiteral>(expression)) {
        value->kind = Value::Bool;
        value->boolean = AST::cast<AST::TrueLiteral>(expression) != nullptr;
        return true;
    }
    // The list starts as EmptyList and takes its kind from the first element, which later ones
    // must share. ["a", "b"] becomes a StringList, ["a", 1] fails at the second element and []
    // stays an EmptyList.
    if (auto *array = AST::cast<AST::ArrayPattern>(expression)) {
        value->kind = Value::EmptyList;
        for (AST::PatternElementList *it = array->elements; it; it = it->next) {
            // Array syntax also allows holes, as in [1, , 2], and elements that are no plain
            // values. These have no literal to read and refuse the whole array.
            if (it->elision || !it->element || !it->element->initializer ||
                it->element->type != AST::PatternElement::Literal) {
                return false;
            }
            Value element;
            if (!literal(it->element->initializer, &element))
                return false;
            // Only meaningful for strings and numbers. A boolean or a nested array also gets
            // NumberList here, but the next test refuses it by the element's own kind.
            const Value::Kind listKind =
                element.kind == Value::String ? Value::StringList : Value::NumberList;
            if ((element.kind != Value::String && element.kind != Value::Number) ||
                (value->kind != Value::EmptyList && value->kind != listKind)) {
                return false;
            }
            value->kind = listKind;
            if (element.kind == Value::String)
                value->strings.append(element.string);
            else
                value->numbers.append(element.number);
        }
        return true;
    }
    return false;
}

// The bindings and child objects of one object; false after an error.
bool Reader::collect(AST::UiObjectDefinition *definition, Object *object)
{
    // Name and location are set before the first check, so callers that ignore the result can
    // still choose by type name and report a location.
    object->typeName = definition->qualifiedTypeNameId->toString();
    object->location = definition->qualifiedTypeNameId->identifierToken;
    if (definition->qualifiedTypeNameId->next) {
        error(object->location,
              VString("Object names are not qualified: \"%1\"").arg(object->typeName));
        return false;
    }
    // A refused member is reported and left out while the loop goes on, so one run reports all bad
    // members of the object and keeps the good ones.
    bool ok = true;
    AST::UiObjectMemberList *members =
        definition->initializer ? definition->initializer->members : nullptr;
    for (AST::UiObjectMemberList *it = members; it; it = it->next) {
        AST::UiObjectMember *member = it->member;
        if (auto *child = AST::cast<AST::UiObjectDefinition>(member)) {
            object->children.append(child);
            continue;
        }
        auto *binding = AST::cast<AST::UiScriptBinding>(member);
        if (!binding) {
            error(member->firstSourceLocation(),
                  VString("Only objects and bindings of literal values are allowed"));
            ok = false;
            continue;
        }
        Object::Binding entry;
        entry.name = binding->qualifiedId->toString();
        entry.nameLocation = binding->qualifiedId->identifierToken;
        if (binding->qualifiedId->next) {
            error(entry.nameLocation,
                  VString("Binding names are not qualified: \"%1\"").arg(entry.name));
            ok = false;
            continue;
        }
        if (!literal(binding->statement, &entry.value)) {
            // A binding may come without a statement. The message then points to the name instead.
            error(binding->statement ? binding->statement->firstSourceLocation()
                                     : entry.nameLocation,
                  VString("The value of \"%1\" must be a literal: a string, a number, a boolean "
                          "or an array of strings or numbers")
                      .arg(entry.name));
            ok = false;
            continue;
        }
        object->bindings.append(entry);
    }
    return ok;
}

// Goes through the bindings in the order of the document, not of the table, so a callback must not
// rely on another member having been stored before it.
void Reader::apply(const Object &object, std::initializer_list<Member> members)
{
    VList<const char *> seen;
    for (const Object::Binding &binding : object.bindings) {
        const Member *member = nullptr;
        for (const Member &candidate : members) {
            if (binding.name == VString(candidate.name)) {
                member = &candidate;
                break;
            }
        }
        if (!member) {
            warning(binding.nameLocation, VString("Unknown member \"%1\" of \"%2\" is skipped")
                                              .arg(binding.name, object.typeName));
            continue;
        }
        // Compares pointers, not text. This works because the list holds the name pointers of the
        // rows in this same table, and a given name always finds the same row.
        if (seen.contains(member->name)) {
            error(binding.nameLocation, VString("\"%1\" is bound twice").arg(binding.name));
            continue;
        }
        // Marked before the value is checked. A "name: 5" therefore gives the one message that a
        // string is expected, without a second one that the binding is missing, and a repeated
        // binding is reported even if the first was refused.
        seen.append(member->name);
        if (!matches(binding.value, member->expect)) {
            error(binding.value.location,
                  VString("\"%1\" expects %2")
                      .arg(binding.name, VString(expectedText(member->expect))));
            continue;
        }
        member->apply(binding.value);
    }
    // Runs after all bindings, as a required member may stand anywhere in the object. The message
    // points to the object, since there is no binding to point to.
    for (const Member &member : members) {
        if (member.required && !seen.contains(member.name)) {
            error(object.location, VString("\"%1\" needs a binding of \"%2\"")
                                       .arg(object.typeName, VString(member.name)));
        }
    }
}

// True only if no error was met at any level; warnings do not count. Scopes and dependencies are
// appended to what the lists already hold.
bool Reader::read(const VString &text, VList<ExportedScope> *scopes, VStringList *dependencies)
{
    Engine engine;
    Lexer lexer(&engine);
    lexer.setCode(text, 1, true);
    Parser parser(&engine);
    // Of the parser's diagnostics only the errors are passed on. If it failed without one, a
    // general message is added, so a false result comes with at least one error.
    if (!parser.parse() || !parser.ast()) {
        const VList<DiagnosticMessage> &diagnostics = parser.diagnosticMessages();
        bool reported = false;
        for (const DiagnosticMessage &diagnostic : diagnostics) {
            if (diagnostic.isError()) {
                error(diagnostic.loc, diagnostic.message);
                reported = true;
            }
        }
        if (!reported)
            error(SourceLocation(0, 0, 1, 1), VString("The text cannot be read"));
        return false;
    }
    AST::UiProgram *program = parser.ast();
    // Headers make the read fail, but the module is still read so that its own problems are
    // reported in the same run.
    if (program->headers) {
        error(program->headers->headerItem->firstSourceLocation(),
              VString("A type description has no imports or pragmas"));
    }
    AST::UiObjectMemberList *members = program->members;
    // Refuses an empty text, a first member that is no object, and anything after the first
    // object. An empty text has no member to point to, so the message then gives the start of the
    // text.
    auto *root = members ? AST::cast<AST::UiObjectDefinition>(members->member) : nullptr;
    if (!root || members->next) {
        error(members ? members->member->firstSourceLocation() : SourceLocation(0, 0, 1, 1),
              VString("A type description holds exactly one object, \"Module\""));
        return false;
    }
    Object module;
    // The result can be ignored: errors have set the failure flag already, and the module is read
    // from whatever was collected.
    collect(root, &module);
    if (module.typeName != u"Module") {
        error(module.location,
              VString("The root object must be \"Module\", not \"%1\"").arg(module.typeName));
        return false;
    }
    readModule(module, scopes, dependencies);
    return !m_failed;
}

void Reader::readModule(const Object &module, VList<ExportedScope> *scopes,
                        VStringList *dependencies)
{
    // The list may be null when the caller does not want the dependencies. The member stays in the
    // table all the same, so that its value is checked and its name is not reported as unknown.
    apply(module, {{"dependencies", Expect::StringList, [&](const Value &value) {
                        if (dependencies)
                            dependencies->append(value.strings);
                    }}});
    for (AST::UiObjectDefinition *definition : module.children) {
        // An object with a refused binding is still read from the others.
        Object child;
        collect(definition, &child);
        if (child.typeName != u"Component") {
            unknownChild(child, module);
            continue;
        }
        readComponent(child, scopes);
    }
}

// "My.Module/Item 2.15" gives the package "My.Module", the type "Item", major 2 and minor 15. On
// false the result may be half written, so the caller must drop it.
bool Reader::readExport(const VString &text, Export *result)
{
    // "<package>/<type> <major>.<minor>", the version optional.
    const VString trimmed = text.trimmed();
    const vsizetype space = trimmed.indexOf(u' ');
    const VString name = space < 0 ? trimmed : trimmed.left(space);
    const VString version = space < 0 ? VString() : trimmed.mid(space + 1).trimmed();
    // The last slash separates the type, so a package may contain slashes: "a/b/C" is type "C" of
    // package "a/b".
    const vsizetype slash = name.lastIndexOf(u'/');
    // The first test covers both a missing slash (-1) and an empty package (0), the second an
    // empty type name.
    if (slash <= 0 || slash == name.size() - 1)
        return false;
    result->package = name.left(slash);
    result->type = name.mid(slash + 1);
    result->version = TypeVersion();
    if (version.isEmpty())
        return true;
    const VStringList parts = version.split(u'.');
    if (parts.size() > 2)
        return false;
    // Parts that are not given stay Absent: "2" yields major 2 and an absent minor. Three parts,
    // as in "2.1.3", were refused above.
    std::uint8_t numbers[2] = {TypeVersion::Absent, TypeVersion::Absent};
    for (vsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const int number = parts.at(i).toInt(&ok);
        // Absent marks a missing part, so a number has to stay below it; that also makes it fit
        // the eight bits it is stored in. A leading plus needs its own test, as the parsed number
        // no longer shows it.
        if (!ok || number < 0 || number >= TypeVersion::Absent || parts.at(i).startsWith(u'+'))
            return false;
        numbers[i] = std::uint8_t(number);
    }
    result->version.major = numbers[0];
    result->version.minor = numbers[1];
    return true;
}

// Fills a new scope and appends it with its exports, even if some of its members were refused. The
// base, attached and extension types are stored as names only; no type is looked up here.
void Reader::readComponent(const Object &component, VList<ExportedScope> *scopes)
{
    const VZelJSScope::Ptr scope = VZelJSScope::create(VZelJSScope::ZELScope);
    VList<Export> exports;
    // Builds the callback for a member that just goes to a string setter of the scope, which keeps
    // the table to a line per member. The second helper does the same for booleans.
    auto text = [](void (VZelJSScope::*set)(const VString &), const VZelJSScope::Ptr &target) {
        return [set, target](const Value &value) { ((*target).*set)(value.string); };
    };
    auto flag = [](void (VZelJSScope::*set)(bool), const VZelJSScope::Ptr &target) {
        return [set, target](const Value &value) { ((*target).*set)(value.boolean); };
    };
    // Only "name" is required. Members left out keep the defaults of the scope: creatable, with
    // reference semantics and the other flags false.
    apply(
        component,
        {
            {"name", Expect::String, text(&VZelJSScope::setInternalName, scope), true},
            {"file", Expect::String, text(&VZelJSScope::setFilePath, scope)},
            {"prototype", Expect::String, text(&VZelJSScope::setBaseTypeName, scope)},
            {"exports", Expect::StringList,
             [&](const Value &value) {
                 // Entries are judged one by one: an invalid export is reported and left out,
                 // while the valid ones in the same list are kept.
                 for (const VString &entry : value.strings) {
                     Export parsed;
                     if (readExport(entry, &parsed))
                         exports.append(parsed);
                     else
                         error(value.location,
                               VString("Invalid export \"%1\": expected \"<module>/<type> "
                                       "<major>.<minor>\"")
                                   .arg(entry));
                 }
             }},
            {"accessSemantics", Expect::String,
             [&](const Value &value) {
                 // An unknown word is an error and leaves the semantics at the scope's default,
                 // Reference.
                 if (value.string == u"reference")
                     scope->setAccessSemantics(VZelJSScope::AccessSemantics::Reference);
                 else if (value.string == u"value")
                     scope->setAccessSemantics(VZelJSScope::AccessSemantics::Value);
                 else if (value.string == u"sequence")
                     scope->setAccessSemantics(VZelJSScope::AccessSemantics::Sequence);
                 else if (value.string == u"none")
                     scope->setAccessSemantics(VZelJSScope::AccessSemantics::None);
                 else
                     error(value.location,
                           VString("\"accessSemantics\" is one of \"reference\", \"value\", "
                                   "\"sequence\" and \"none\", not \"%1\"")
                               .arg(value.string));
             }},
            {"isSingleton", Expect::Bool, flag(&VZelJSScope::setIsSingleton, scope)},
            {"isCreatable", Expect::Bool, flag(&VZelJSScope::setIsCreatable, scope)},
            {"isComposite", Expect::Bool, flag(&VZelJSScope::setIsComposite, scope)},
            {"hasCustomParser", Expect::Bool, flag(&VZelJSScope::setHasCustomParser, scope)},
            {"isJavaScriptBuiltin", Expect::Bool,
             flag(&VZelJSScope::setIsJavaScriptBuiltin, scope)},
            {"attachedType", Expect::String, text(&VZelJSScope::setOwnAttachedTypeName, scope)},
            {"extension", Expect::String, text(&VZelJSScope::setExtensionTypeName, scope)},
            {"extensionIsJavaScript", Expect::Bool,
             flag(&VZelJSScope::setExtensionIsJavaScript, scope)},
            {"extensionIsNamespace", Expect::Bool,
             flag(&VZelJSScope::setExtensionIsNamespace, scope)},
            {"valueType", Expect::String, text(&VZelJSScope::setValueTypeName, scope)},
            {"interfaces", Expect::StringList,
             [&](const Value &value) { scope->setInterfaceNames(value.strings); }},
            {"defaultProperty", Expect::String,
             text(&VZelJSScope::setOwnDefaultPropertyName, scope)},
            {"parentProperty", Expect::String, text(&VZelJSScope::setOwnParentPropertyName, scope)},
        });
    // The result of collect() is ignored on purpose of going on: a property or method with one
    // refused binding is still read from its others.
    for (AST::UiObjectDefinition *definition : component.children) {
        Object child;
        collect(definition, &child);
        if (child.typeName == u"Property")
            readProperty(child, scope);
        else if (child.typeName == u"Signal")
            readMethod(child, VZelJSMetaMethodType::Signal, scope);
        else if (child.typeName == u"Method")
            readMethod(child, VZelJSMetaMethodType::Method, scope);
        else if (child.typeName == u"Enum")
            readEnum(child, scope);
        else
            unknownChild(child, component);
    }
    // The handle is made from a scope that is already filled, so unlike the handle of a document
    // it needs no factory to load it later.
    scopes->append(ExportedScope{VZelJSScopeConstHandle(VZelJSScope::ConstPtr(scope)), exports});
}

// Gathers the members in a local property first and hands it to the scope at the end, so the scope
// does not see a half-read one.
void Reader::readProperty(const Object &object, const VZelJSScope::Ptr &scope)
{
    VZelJSMetaProperty property;
    auto text = [&property](void (VZelJSMetaProperty::*set)(const VString &)) {
        return [&property, set](const Value &value) { (property.*set)(value.string); };
    };
    // With invert set, the setter gets the opposite of the value. "isReadonly: true" thus calls
    // setIsWritable(false), and "isReadonly: false" calls setIsWritable(true).
    auto flag = [&property](void (VZelJSMetaProperty::*set)(bool), bool invert = false) {
        return [&property, set, invert](const Value &value) {
            (property.*set)(value.boolean != invert);
        };
    };
    apply(object,
          {
              {"name", Expect::String, text(&VZelJSMetaProperty::setPropertyName), true},
              {"type", Expect::String, text(&VZelJSMetaProperty::setTypeName), true},
              {"isList", Expect::Bool, flag(&VZelJSMetaProperty::setIsList)},
              {"isPointer", Expect::Bool, flag(&VZelJSMetaProperty::setIsPointer)},
              {"isReadonly", Expect::Bool, flag(&VZelJSMetaProperty::setIsWritable, true)},
              {"isFinal", Expect::Bool, flag(&VZelJSMetaProperty::setIsFinal)},
              {"isRequired", Expect::Bool, flag(&VZelJSMetaProperty::setIsRequired)},
              {"read", Expect::String, text(&VZelJSMetaProperty::setRead)},
              {"write", Expect::String, text(&VZelJSMetaProperty::setWrite)},
              {"bindable", Expect::String, text(&VZelJSMetaProperty::setBindable)},
              {"notify", Expect::String, text(&VZelJSMetaProperty::setNotify)},
              {"revision", Expect::Int,
               [&property](const Value &value) { property.setRevision(int(value.number)); }},
          });
    // A property takes no child objects. They are collected only to have a type name and location
    // for the warning.
    for (AST::UiObjectDefinition *definition : object.children) {
        Object child;
        collect(definition, &child);
        unknownChild(child, object);
    }
    // A property that is not valid stays out of the scope. A missing name or type has been
    // reported by apply() by now.
    if (property.isValid())
        scope->insertPropertyIdentifier(property);
}

// Signals and methods share this code and the same members; the object's type name in
// readComponent() decided which of the two it is.
void Reader::readMethod(const Object &object, VZelJSMetaMethodType type,
                        const VZelJSScope::Ptr &scope)
{
    VZelJSMetaMethod method;
    method.setMethodType(type);
    apply(object, {
                      {"name", Expect::String,
                       [&method](const Value &value) { method.setMethodName(value.string); }, true},
                      {"type", Expect::String,
                       [&method](const Value &value) { method.setReturnTypeName(value.string); }},
                      {"revision", Expect::Int,
                       [&method](const Value &value) { method.setRevision(int(value.number)); }},
                      {"isConstructor", Expect::Bool,
                       [&method](const Value &value) { method.setIsConstructor(value.boolean); }},
                  });
    // Parameters are added in the order of the document, which thereby sets the order of the
    // arguments.
    for (AST::UiObjectDefinition *definition : object.children) {
        Object child;
        collect(definition, &child);
        if (child.typeName != u"Parameter") {
            unknownChild(child, object);
            continue;
        }
        VZelJSMetaParameter parameter;
        // No member is required here, so a parameter without a name or type is accepted without a
        // message.
        apply(child, {
                         {"name", Expect::String,
                          [&](const Value &value) { parameter.setName(value.string); }},
                         {"type", Expect::String,
                          [&](const Value &value) { parameter.setTypeName(value.string); }},
                         {"isPointer", Expect::Bool,
                          [&](const Value &value) { parameter.setIsPointer(value.boolean); }},
                         {"isConstant", Expect::Bool,
                          [&](const Value &value) { parameter.setIsConstant(value.boolean); }},
                         {"isList", Expect::Bool,
                          [&](const Value &value) { parameter.setIsList(value.boolean); }},
                     });
        for (AST::UiObjectDefinition *grandChild : child.children) {
            Object ignored;
            collect(grandChild, &ignored);
            unknownChild(ignored, child);
        }
        // Added even if one of its bindings was refused, so that the parameters after it keep
        // their positions.
        method.addParameter(parameter);
    }
    if (method.isValid())
        scope->addOwnMethod(method);
}

// Keys go into the enumeration as they are read, but values are held back, since "values" may
// stand before "keys" in the document and the two can only be compared once both are known.
void Reader::readEnum(const Object &object, const VZelJSScope::Ptr &scope)
{
    VZelJSMetaEnum enumeration;
    SourceLocation valuesLocation;
    VList<double> values;
    bool hasValues = false;
    apply(object, {
                      {"name", Expect::String,
                       [&](const Value &value) { enumeration.setName(value.string); }, true},
                      {"alias", Expect::String,
                       [&](const Value &value) { enumeration.setAlias(value.string); }},
                      {"isFlag", Expect::Bool,
                       [&](const Value &value) { enumeration.setIsFlag(value.boolean); }},
                      {"keys", Expect::StringList,
                       [&](const Value &value) {
                           for (const VString &key : value.strings)
                               enumeration.addKey(key);
                       }},
                      {"values", Expect::IntList,
                       [&](const Value &value) {
                           values = value.numbers;
                           valuesLocation = value.location;
                           // Tells a missing "values" from an empty one. Without the member the
                           // enumeration just has keys; "values: []" beside two keys is an error.
                           hasValues = true;
                       }},
                  });
    for (AST::UiObjectDefinition *definition : object.children) {
        Object child;
        collect(definition, &child);
        unknownChild(child, object);
    }
    if (hasValues) {
        // On a mismatch no value is stored at all, since it would be unclear which key each
        // belongs to. The enumeration can still be added with its keys alone, but the read fails.
        if (values.size() != enumeration.keys().size()) {
            error(valuesLocation, VString("\"values\" gives %1 values for %2 keys")
                                      .arg(values.size())
                                      .arg(enumeration.keys().size()));
        } else {
            // Values follow the order of the keys: keys ["A", "B"] with values [1, 4] pair A with
            // 1 and B with 4. The conversion to int loses nothing, as IntList let only such
            // numbers through.
            for (double value : values)
                enumeration.addValue(int(value));
        }
    }
    if (enumeration.isValid())
        scope->addOwnEnumeration(enumeration);
}

} // namespace

// Clears the messages of an earlier call, so each call reports on its own. Either argument may be
// null: scopes then go to a list that is thrown away, and dependencies are skipped by
// readModule().
bool VZelJSTypeDescriptionReader::operator()(VList<VZelJS::ExportedScope> *scopes,
                                             VStringList *dependencies)
{
    m_errors.clear();
    m_warnings.clear();
    VList<VZelJS::ExportedScope> ignored;
    Reader reader(m_fileName, &m_errors, &m_warnings);
    return reader.read(m_source, scopes ? scopes : &ignored, dependencies);
}
