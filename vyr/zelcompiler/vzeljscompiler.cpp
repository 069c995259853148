#include "vyr/zelcompiler/vzeljscompiler.h"

#include "vyr/core/vfile.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljsparser.h"
#include "vyr/zelcompiler/vzeljsimportvisitor.h"
#include "vyr/zelcompiler/vzeljsscope.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace Vyr::StringLiterals;

VZelJSAotCompiler::~VZelJSAotCompiler() = default;

namespace VZelJS {

CodegenWarningInterface::~CodegenWarningInterface() = default;

CodegenWarningInterface *defaultCodegenWarningInterface()
{
    static CodegenWarningInterface instance;
    return &instance;
}

} // namespace VZelJS

namespace {

using VKiln::CompiledData::LEUInt32;

// The structure walk: the import visitor without importer or logger builds
// the scopes (and so the function numbering) the compiled form follows. A
// subtree cut at the walk's depth limit would leave objects out, so it makes
// the compile fail.
class StructureVisitor : public VZelJSImportVisitor
{
public:
    using VZelJSImportVisitor::VZelJSImportVisitor;
    void throwRecursionDepthError() override
    {
        tooDeep = true;
        VZelJSImportVisitor::throwRecursionDepthError();
    }
    bool tooDeep = false;
};

bool isObjectScope(const VZelJSScope *scope)
{
    switch (scope->scopeType()) {
    case VZelJSScope::ZELScope:
    case VZelJSScope::GroupedPropertyScope:
    case VZelJSScope::AttachedPropertyScope:
        return true;
    default:
        return false;
    }
}

// "Keys", "VB.Keys": a type name, so its block holds attached properties.
// The language tells them from grouped properties ("font") by the case of
// the first letter; no type needs to be known.
bool isAttachedName(const VString &name)
{
    return !name.isEmpty() && name.at(0).isUpper();
}

VString blockName(const VZelJSScope *block)
{
    const auto parent = block->parentScope();
    if (!parent)
        return VString();
    // A const list: reading it shares the scope's list instead of copying it.
    const VList<VZelJSMetaPropertyBinding> bindings = parent->ownPropertyBindingsInSourceOrder();
    for (const auto &binding : bindings) {
        const auto handle = binding.bindingType() == VZelSA::BindingType::GroupProperty
                                ? binding.groupType()
                                : binding.attachedType();
        if (handle.data().get() == block)
            return binding.propertyName();
    }
    return VString();
}

ZelIR::Location locationOf(const VZelJS::SourceLocation &location)
{
    return {location.startLine, location.startColumn};
}

// One function of the unit, before layout.
struct UnitFunction
{
    int nameIndex;
    ZelIR::Location location;
    int objectIndex;
    int relativeIndex;
    vuint32 kind;
};

// Lays out the unit (see vkilncompileddata.h) as words, in one block sized
// before it is filled.
class UnitWriter
{
public:
    std::vector<vuint32> write(const ZelIR::Document &document,
                               const std::vector<UnitFunction> &functions, int fileIndex,
                               int urlIndex, bool storeSourceLocation)
    {
        using namespace VKiln::CompiledData;
        const vuint32 headerWords = sizeof(Unit) / 4;
        const vuint32 functionWords = sizeof(Function) / 4;
        const vuint32 functionCount = vuint32(functions.size());
        const VList<VString> &strings = document.strings();
        const vuint32 stringCount = vuint32(strings.size());

        const auto stringWords = [](const VString &text) {
            return 1 + (vuint32(text.size()) * 2 + 3) / 4;
        };
        vuint32 total = headerWords + functionCount + functionCount * functionWords + stringCount;
        for (const VString &text : strings)
            total += stringWords(text);
        m_words.reserve(total);

        m_words.assign(headerWords, 0);
        const vuint32 functionTable = append(functionCount);
        const vuint32 functionRecords = append(functionCount * functionWords);
        const vuint32 stringTable = append(stringCount);
        for (vuint32 i = 0; i < functionCount; ++i) {
            const UnitFunction &f = functions[i];
            const vuint32 record = functionRecords + i * functionWords;
            set(functionTable + i, record * 4);
            set(record, vuint32(f.nameIndex));
            set(record + 1, storeSourceLocation ? f.location.line : 0);
            set(record + 2, storeSourceLocation ? f.location.column : 0);
            set(record + 3, vuint32(f.objectIndex));
            set(record + 4, vuint32(f.relativeIndex));
            set(record + 5, f.kind);
        }
        for (vuint32 i = 0; i < stringCount; ++i) {
            const VString &text = strings.at(i);
            const vuint32 length = vuint32(text.size());
            const vuint32 record = append(stringWords(text));
            set(stringTable + i, record * 4);
            set(record, length);
            auto *bytes = reinterpret_cast<unsigned char *>(m_words.data() + record + 1);
            for (vuint32 c = 0; c < length; ++c) {
                const char16_t unit = text.at(c).unicode();
                bytes[2 * c] = static_cast<unsigned char>(unit & 0xff);
                bytes[2 * c + 1] = static_cast<unsigned char>(unit >> 8);
            }
        }
        set(0, Unit::Magic);
        set(1, Unit::CurrentVersion);
        set(2, vuint32(m_words.size() * 4));
        set(3, functionCount);
        set(4, functionTable * 4);
        set(5, stringCount);
        set(6, stringTable * 4);
        set(7, vuint32(fileIndex));
        set(8, vuint32(urlIndex));
        return std::move(m_words);
    }

private:
    vuint32 append(vuint32 count)
    {
        const vuint32 start = vuint32(m_words.size());
        m_words.resize(m_words.size() + count, 0);
        return start;
    }
    void set(vuint32 word, vuint32 value) { m_words[word] = LEUInt32::from(value).raw; }

    std::vector<vuint32> m_words;
};

ZelIR::Binding::Type compiledType(VZelSA::BindingType type)
{
    switch (type) {
    case VZelSA::BindingType::BoolLiteral:
        return ZelIR::Binding::Type_Boolean;
    case VZelSA::BindingType::NumberLiteral:
        return ZelIR::Binding::Type_Number;
    case VZelSA::BindingType::StringLiteral:
        return ZelIR::Binding::Type_String;
    case VZelSA::BindingType::Null:
        return ZelIR::Binding::Type_Null;
    case VZelSA::BindingType::Script:
        return ZelIR::Binding::Type_Script;
    case VZelSA::BindingType::Object:
        return ZelIR::Binding::Type_Object;
    case VZelSA::BindingType::Interceptor:
        return ZelIR::Binding::Type_Interceptor;
    case VZelSA::BindingType::ValueSource:
        return ZelIR::Binding::Type_ValueSource;
    case VZelSA::BindingType::AttachedProperty:
        return ZelIR::Binding::Type_AttachedProperty;
    case VZelSA::BindingType::GroupProperty:
        return ZelIR::Binding::Type_GroupProperty;
    default:
        return ZelIR::Binding::Type_Invalid;
    }
}

// Fills the document's objects from the scope tree and returns the unit's
// functions in absolute order.
std::vector<UnitFunction> lower(ZelIR::Document &document, const VZelJSScope::Ptr &root,
                                const VZelJS::IdTable *ids)
{
    // The object scopes in pre-order (explicit stack: the tree may be deep).
    std::vector<const VZelJSScope *> order;
    size_t functionCount = 0;
    std::vector<const VZelJSScope *> stack{root.get()};
    while (!stack.empty()) {
        const VZelJSScope *scope = stack.back();
        stack.pop_back();
        if (isObjectScope(scope)) {
            order.push_back(scope);
            functionCount += size_t(scope->ownRuntimeFunctionIndices().size());
        }
        const auto &children = scope->childScopes();
        for (vsizetype i = children.size(); i-- > 0;)
            stack.push_back(children.at(i).get());
    }
    // Object indices by scope, looked up by binary search.
    std::vector<std::pair<const VZelJSScope *, int>> indexOf;
    indexOf.reserve(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        indexOf.emplace_back(order[i], int(i));
    std::sort(indexOf.begin(), indexOf.end());
    const auto objectIndex = [&indexOf](const VZelJSScope *scope) {
        const auto found = std::lower_bound(
            indexOf.begin(), indexOf.end(), scope,
            [](const auto &entry, const VZelJSScope *key) { return entry.first < key; });
        return found != indexOf.end() && found->first == scope ? found->second : -1;
    };
    // The objects the bindings of the object being lowered name.
    std::vector<bool> bound(order.size(), false);
    std::vector<int> boundNow;

    std::vector<UnitFunction> functions;
    functions.reserve(functionCount);
    std::vector<const VZelJSMetaMethod *> methods;
    document.objects.reserve(vsizetype(order.size()));
    for (size_t index = 0; index < order.size(); ++index) {
        const VZelJSScope *scope = order[index];
        const int self = int(index);
        ZelIR::Object object;
        object.location = locationOf(scope->sourceLocation());
        if (scope->scopeType() == VZelJSScope::ZELScope) {
            object.kind = ZelIR::Object::ZelObject;
            object.typeNameIndex = document.registerString(scope->baseTypeName());
            if (scope->isInlineComponent())
                object.inlineComponentNameIndex =
                    document.registerString(scope->inlineComponentName());
        } else {
            // A block is named by the binding that made it ("font", "Keys").
            const VString name = blockName(scope);
            object.kind = isAttachedName(name) ? ZelIR::Object::AttachedProperty
                                               : ZelIR::Object::GroupedProperty;
            object.typeNameIndex = document.registerString(name);
        }
        object.runtimeFunctionIndices = scope->ownRuntimeFunctionIndices();

        // Names and kinds of the relative functions, for the unit: they take
        // the next `count` places of the absolute order.
        const vsizetype count = object.runtimeFunctionIndices.size();
        const size_t first = functions.size();
        functions.resize(first + size_t(count), UnitFunction{0, {}, self, -1, 0});
        const auto setRelative = [&](int relative, const UnitFunction &function) {
            if (relative >= 0 && relative < count)
                functions[first + size_t(relative)] = function;
        };

        methods.clear();
        const auto &ownMethods = scope->ownMethods();
        for (auto it = ownMethods.cbegin(); it != ownMethods.cend(); ++it) {
            if (it.value().methodType() != VZelJSMetaMethodType::Signal &&
                it.value().jsFunctionIndex() >= 0)
                methods.push_back(&it.value());
        }
        std::sort(methods.begin(), methods.end(), [](const auto *a, const auto *b) {
            return a->jsFunctionIndex() < b->jsFunctionIndex();
        });
        for (const VZelJSMetaMethod *method : methods) {
            ZelIR::Function function;
            function.nameIndex = document.registerString(method->methodName());
            function.index = method->jsFunctionIndex();
            function.location = locationOf(method->sourceLocation());
            object.functions.append(function);
            setRelative(function.index, {function.nameIndex, function.location, self,
                                         function.index, VKiln::CompiledData::Function::Method});
        }

        const VList<VZelJSMetaPropertyBinding> metaBindings =
            scope->ownPropertyBindingsInSourceOrder();
        object.bindings.reserve(metaBindings.size());
        for (const VZelJSMetaPropertyBinding &meta : metaBindings) {
            ZelIR::Binding binding;
            binding.propertyNameIndex = document.registerString(meta.propertyName());
            binding.type = compiledType(meta.bindingType());
            if (binding.type == ZelIR::Binding::Type_GroupProperty &&
                isAttachedName(meta.propertyName()))
                binding.type = ZelIR::Binding::Type_AttachedProperty;
            binding.location = locationOf(meta.sourceLocation());
            switch (binding.type) {
            case ZelIR::Binding::Type_Boolean:
                binding.boolean = meta.boolValue();
                break;
            case ZelIR::Binding::Type_Number:
                binding.number = meta.numberValue();
                break;
            case ZelIR::Binding::Type_String:
                binding.value = document.registerString(meta.stringValue());
                break;
            case ZelIR::Binding::Type_Script:
                binding.value = meta.scriptIndex();
                setRelative(binding.value,
                            {binding.propertyNameIndex, binding.location, self, binding.value,
                             meta.scriptKind() == VZelSA::ScriptBindingKind::SignalHandler
                                 ? VKiln::CompiledData::Function::SignalHandler
                                 : VKiln::CompiledData::Function::Binding});
                break;
            case ZelIR::Binding::Type_GroupProperty:
            case ZelIR::Binding::Type_AttachedProperty:
            case ZelIR::Binding::Type_Object:
            case ZelIR::Binding::Type_Interceptor:
            case ZelIR::Binding::Type_ValueSource: {
                // The visitor's kind, which may differ from the compiled one.
                const auto handle = meta.bindingType() == VZelSA::BindingType::GroupProperty
                                        ? meta.groupType()
                                    : meta.bindingType() == VZelSA::BindingType::AttachedProperty
                                        ? meta.attachedType()
                                        : meta.objectType();
                binding.value = objectIndex(handle.data().get());
                if (binding.value >= 0) {
                    bound[size_t(binding.value)] = true;
                    boundNow.push_back(binding.value);
                }
                break;
            }
            default:
                break;
            }
            object.bindings.append(binding);
        }
        // A child object that no binding names is a value of the default
        // property, whose name only the types know: it is bound to "".
        if (object.kind == ZelIR::Object::ZelObject) {
            for (const auto &child : scope->childScopes()) {
                if (child->scopeType() != VZelJSScope::ZELScope || child->isInlineComponent())
                    continue;
                const int childIndex = objectIndex(child.get());
                if (childIndex >= 0 && bound[size_t(childIndex)])
                    continue;
                ZelIR::Binding binding;
                binding.type = ZelIR::Binding::Type_Object;
                binding.value = childIndex;
                binding.location = locationOf(child->sourceLocation());
                object.bindings.append(binding);
            }
        }
        for (const int target : boundNow)
            bound[size_t(target)] = false;
        boundNow.clear();
        if (ids) {
            const auto id = ids->idOfScope.constFind(scope);
            if (id != ids->idOfScope.cend())
                object.idIndex = document.registerString(id.value());
        }
        document.objects.append(std::move(object));
    }
    return functions;
}

bool fail(VZelJSCompileError *error, const VString &message)
{
    if (error)
        error->message = message;
    return false;
}

} // namespace

bool vCompileZelFile(ZelIR::Document &document, const VString &inputFileName,
                     const VZelJSSaveFunction &saveFunction, VZelJSAotCompiler *aotCompiler,
                     VZelJSCompileError *error, bool storeSourceLocation,
                     VZelJS::CodegenWarningInterface *warningInterface, const VString *fileContents)
{
    (void)warningInterface;
    document.clear();
    if (error)
        error->message.clear();
    if (aotCompiler)
        return fail(error, u"Ahead-of-time compilation is not available"_s);

    VString code;
    if (fileContents) {
        code = *fileContents;
    } else {
        VFile file(inputFileName);
        if (!file.open(VIODevice::ReadOnly))
            return fail(error, u"Cannot read the file "_s + inputFileName);
        code = VString::fromUtf8(file.readAll());
    }

    auto engine = std::make_unique<VZelJS::Engine>();
    VZelJS::Lexer lexer(engine.get());
    lexer.setCode(code, 1, true);
    VZelJS::Parser parser(engine.get());
    if (!parser.parse() || !parser.ast()) {
        VStringList lines;
        for (const VZelJS::DiagnosticMessage &message : parser.diagnosticMessages()) {
            if (!message.isError())
                continue;
            lines << inputFileName + u':' + VString::number(message.loc.startLine) + u':' +
                         VString::number(message.loc.startColumn) + u": "_s + message.message;
        }
        if (lines.isEmpty())
            lines << inputFileName + u": The document could not be parsed"_s;
        return fail(error, lines.join(u'\n'));
    }

    const int fileIndex = document.registerString(inputFileName);
    const int urlIndex = document.registerString(document.finalUrl);

    auto root = VZelJSScope::create();
    root->setFilePath(inputFileName);
    StructureVisitor visitor(root, nullptr, nullptr);
    visitor.setStructureOnly(true);
    parser.ast()->accept(&visitor);
    if (visitor.tooDeep)
        return fail(error, inputFileName + u": Maximum statement or expression depth exceeded"_s);

    const std::vector<UnitFunction> functions =
        lower(document, visitor.result(), visitor.idTable().get());
    document.program = parser.ast();
    document.setEngine(std::move(engine));
    document.javaScriptCompilationUnit = VKiln::CompiledData::CompilationUnit(
        UnitWriter().write(document, functions, fileIndex, urlIndex, storeSourceLocation));

    if (saveFunction) {
        VString saveError;
        const VHash<int, VZelJSAotCompiledFunction> aotFunctions;
        if (!saveFunction(
                VKiln::CompiledData::SaveableUnitPointer(&document.javaScriptCompilationUnit),
                aotFunctions, &saveError)) {
            return fail(error, saveError.isEmpty()
                                   ? inputFileName + u": The compiled unit could not be saved"_s
                                   : saveError);
        }
    }
    return true;
}
