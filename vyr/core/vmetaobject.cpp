/*
 * Answers lookups in a class's tables of methods, enumerations, properties and class information,
 * and brings written signatures into one comparable form. A meta object holds only its own class's
 * entries and a pointer to its base; method, enumeration and property lookups start at the most
 * derived class and walk up, and the offsets taken from the base at construction turn local
 * positions into absolute indexes. Text lookups go through parseSignature before recordMatches
 * compares them with the records, while lookups by member function pointer compare keys.
 * VMetaMethod is a small handle of meta object and index that fetches its record when asked, so
 * the meta object must outlive it.
 */
#include "vyr/core/vmetaobject.h"

#include "vyr/core/vlogging.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vobject_p.h"

#include <cctype>

namespace {

bool isIdentChar(char c)
{
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Collapses white space: one blank only between two identifier characters.
std::string squeezeSpaces(std::string_view s)
{
    std::string out;
    bool pendingSpace = false;
    for (char c : s) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            pendingSpace = true;
            continue;
        }
        // A blank survives only where dropping it would fuse two words: "unsigned  int" gives
        // "unsigned int", but "T const &" gives "T const&". Leading blanks go because out is still
        // empty, trailing ones because no character follows to flush them.
        if (pendingSpace && !out.empty() && isIdentChar(out.back()) && isIdentChar(c))
            out += ' ';
        pendingSpace = false;
        out += c;
    }
    return out;
}

// One parameter type: "const T&" -> "T"; "T const&" -> "T".
std::string normalizeType(std::string_view raw)
{
    std::string t = squeezeSpaces(raw);
    // Only a single '&' is looked at, so "T&&" keeps its form. A type that does not end in '&' is
    // returned with its const, as in "const char*", and a plain "T&" also stays because neither
    // const test below applies.
    if (t.size() >= 1 && t.back() == '&' && (t.size() < 2 || t[t.size() - 2] != '&')) {
        std::string inner = t.substr(0, t.size() - 1);
        if (inner.rfind("const ", 0) == 0)
            return normalizeType(inner.substr(6));
        if (inner.size() > 6 && inner.compare(inner.size() - 6, 6, " const") == 0)
            return normalizeType(inner.substr(0, inner.size() - 6));
    }
    return t;
}

// Splits "a,b<c,d>,e" at top-level commas.
std::vector<std::string> splitParameters(std::string_view s)
{
    std::vector<std::string> out;
    int depth = 0;
    std::string cur;
    for (char c : s) {
        // Depth counts open brackets so that the comma in "b<c,d>" does not split the type.
        if (c == '<' || c == '(' || c == '[')
            ++depth;
        else if (c == '>' || c == ')' || c == ']')
            --depth;
        if (c == ',' && depth == 0) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // An empty list gives no parameters, so "f()" has zero types. Once a comma has been seen the
    // last piece is kept even when blank, so "a," gives two entries.
    if (!squeezeSpaces(cur).empty() || !out.empty())
        out.push_back(cur);
    return out;
}

// Whether parameter type a (as asked) matches b (as recorded): equal, or
// equal after dropping a qualification of either ("RunStatus" and
// "VLanguageServer::RunStatus").
bool typeMatches(const std::string &a, const std::string &b)
{
    if (a == b)
        return true;
    auto endsWithQualified = [](const std::string &longer, const std::string &shorter) {
        // The longer name must have at least one character before the "::", and the "::" must
        // stand right before the shared tail. So "Outer::Mode" matches "Mode", but "MyMode" does
        // not.
        return longer.size() > shorter.size() + 2 &&
               longer.compare(longer.size() - shorter.size(), shorter.size(), shorter) == 0 &&
               longer.compare(longer.size() - shorter.size() - 2, 2, "::") == 0;
    };
    return endsWithQualified(a, b) || endsWithQualified(b, a);
}

// A signature split up for matching. hasParameters keeps "f" (no list given, matches each
// overload) apart from "f()" (an empty list, matches only a method without parameters).
struct ParsedSignature
{
    std::string name;
    bool hasParameters = false;
    std::vector<std::string> types;
};

ParsedSignature parseSignature(std::string_view text)
{
    ParsedSignature p;
    // Normalising first removes blanks and a leading code digit, so the name can be cut at the
    // first '(' without further trimming.
    std::string n = VMetaObject::normalizedSignature(text);
    auto open = n.find('(');
    if (open == std::string::npos) {
        p.name = n;
        return p;
    }
    p.name = n.substr(0, open);
    p.hasParameters = true;
    auto close = n.rfind(')');
    // Without a closing parenthesis the rest of the text counts as the parameter list.
    std::string inner =
        n.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    for (auto &t : splitParameters(inner))
        p.types.push_back(normalizeType(t));
    return p;
}

bool recordMatches(const VyrPrivate::MethodRecord &r, const ParsedSignature &p)
{
    if (r.name != p.name)
        return false;
    if (!p.hasParameters)
        return true;
    if (r.parameterTypes.size() != p.types.size())
        return false;
    for (size_t i = 0; i < p.types.size(); ++i) {
        // The recorded type is normalised here too, because addDynamicSignal stores its parameter
        // types as the caller wrote them.
        if (!typeMatches(p.types[i], normalizeType(r.parameterTypes[i])))
            return false;
    }
    return true;
}

} // namespace

// Builds the text form that both the stored signatures and normalizedSignature use, so the two can
// be compared as strings. Types are joined by a bare comma: name "f" with "const T &" and "int"
// gives "f(T,int)".
std::string VyrPrivate::joinSignature(const std::string &name,
                                      const std::vector<std::string> &types)
{
    std::string s = name + "(";
    for (size_t i = 0; i < types.size(); ++i) {
        if (i)
            s += ',';
        s += normalizeType(types[i]);
    }
    s += ')';
    return s;
}

// --- VMetaMethod --------------------------------------------------------------

const VyrPrivate::MethodRecord *VMetaMethod::record() const
{
    // The index is absolute and mo is the class that declares the method, so methodRecord finds it
    // on the first step of its walk.
    return mo ? mo->methodRecord(index) : nullptr;
}

// An invalid handle gives an empty string, never nullptr, unlike the enumeration and property
// names of VMetaObject, which are nullptr when out of range.
const char *VMetaMethod::name() const
{
    auto r = record();
    return r ? r->name.c_str() : "";
}

const char *VMetaMethod::methodSignature() const
{
    auto r = record();
    return r ? r->signature.c_str() : "";
}

// An invalid handle also reports Method, so check isValid() where the difference matters.
VMetaMethod::MethodType VMetaMethod::methodType() const
{
    auto r = record();
    return r ? MethodType(r->kind) : Method;
}

int VMetaMethod::parameterCount() const
{
    auto r = record();
    return r ? int(r->parameterTypes.size()) : 0;
}

const char *VMetaMethod::parameterTypeName(int i) const
{
    auto r = record();
    if (!r || i < 0 || i >= int(r->parameterTypes.size()))
        return "";
    return r->parameterTypes[size_t(i)].c_str();
}

const char *VMetaMethod::returnTypeName() const
{
    auto r = record();
    return r ? r->returnType.c_str() : "";
}

bool VMetaMethod::invoke(VObject *obj) const
{
    auto r = record();
    // Signals added by addDynamicSignal have no invoker and are refused here, as are methods with
    // parameters, for which there would be no values in argv.
    if (!r || !obj || !r->invoker || !r->parameterTypes.empty())
        return false;
    // The single element is the unused return slot; a result of the called method is discarded.
    void *argv[] = {nullptr};
    r->invoker(obj, argv);
    return true;
}

// --- VMetaObject ----------------------------------------------------------------

VMetaObject::VMetaObject(const char *className, const VMetaObject *superClass,
                         VyrPrivate::MetaObjectRecord &&record)
    : m_className(className), m_super(superClass), m_record(std::move(record))
{
    // The offsets are copied once, so the base must have its full tables by now. With three
    // methods in the base, this class's first own method has index 3.
    if (m_super) {
        m_methodOffset = m_super->methodCount();
        m_enumOffset = m_super->enumeratorCount();
        m_propertyOffset = m_super->propertyCount();
    }
}

VMetaObject::~VMetaObject() = default;

// A class counts as inheriting itself. Meta objects are compared by address, and a null argument
// gives false.
bool VMetaObject::inherits(const VMetaObject *other) const
{
    for (const VMetaObject *m = this; m; m = m->m_super) {
        if (m == other)
            return true;
    }
    return false;
}

const VyrPrivate::MethodRecord *VMetaObject::methodRecord(int index) const
{
    for (const VMetaObject *m = this; m; m = m->m_super) {
        // The first class whose offset is not above the index owns it. With three base methods and
        // two here, index 4 is local entry 1 of this class, index 1 falls through to the base, and
        // index 5 gives nullptr. A negative index is below every offset and ends the loop.
        if (index >= m->m_methodOffset) {
            int local = index - m->m_methodOffset;
            if (local < int(m->m_record.methods.size()))
                return &m->m_record.methods[size_t(local)];
            return nullptr;
        }
    }
    return nullptr;
}

VMetaMethod VMetaObject::method(int index) const
{
    // Without this check an index past the end would give a handle that claims to be valid but has
    // no record.
    if (index < 0 || index >= methodCount())
        return VMetaMethod();
    for (const VMetaObject *m = this; m; m = m->m_super) {
        // The handle stores the declaring class rather than this one, so the same inherited method
        // compares equal whichever derived meta object it was asked from.
        if (index >= m->m_methodOffset)
            return VMetaMethod(m, index);
    }
    return VMetaMethod();
}

// Shared text search; a negative kind accepts signals, slots and plain methods alike.
static int findMethod(const VMetaObject *mo, const char *text, int kind)
{
    if (!text)
        return -1;
    ParsedSignature p = parseSignature(text);
    for (const VMetaObject *m = mo; m; m = m->superClass()) {
        // Each class is searched from its last entry back, so a bare name with several overloads
        // finds the one declared last: with a() and then a(int), "a" gives a(int).
        for (int i = m->methodCount() - 1; i >= m->methodOffset(); --i) {
            const VyrPrivate::MethodRecord *r = m->methodRecord(i);
            if ((kind < 0 || r->kind == kind) && recordMatches(*r, p))
                return i;
        }
    }
    return -1;
}

int VMetaObject::indexOfMethod(const char *nameOrSignature) const
{
    return findMethod(this, nameOrSignature, -1);
}

int VMetaObject::indexOfSignal(const char *signature) const
{
    return findMethod(this, signature, VMetaMethod::Signal);
}

int VMetaObject::indexOfSlot(const char *signature) const
{
    return findMethod(this, signature, VMetaMethod::Slot);
}

// Finds a method by its member function pointer, which tells overloads apart without any text.
// Dynamic signals have a null key and cannot be found this way.
int VMetaObject::indexOfMember(const VyrPrivate::MemberKey &key, int kind) const
{
    for (const VMetaObject *m = this; m; m = m->m_super) {
        for (size_t i = 0; i < m->m_record.methods.size(); ++i) {
            const auto &r = m->m_record.methods[i];
            if ((kind < 0 || r.kind == kind) && r.key == key)
                return m->m_methodOffset + int(i);
        }
    }
    return -1;
}

// nullptr means either an index out of range or an enumeration recorded without a table;
// enumeratorName tells the two apart, since it still gives a name in the second case.
const VMetaEnum *VMetaObject::enumerator(int index) const
{
    for (const VMetaObject *m = this; m; m = m->m_super) {
        if (index >= m->m_enumOffset) {
            size_t local = size_t(index - m->m_enumOffset);
            return local < m->m_record.enums.size() ? m->m_record.enums[local].metaEnum : nullptr;
        }
    }
    return nullptr;
}

const char *VMetaObject::enumeratorName(int index) const
{
    for (const VMetaObject *m = this; m; m = m->m_super) {
        if (index >= m->m_enumOffset) {
            size_t local = size_t(index - m->m_enumOffset);
            return local < m->m_record.enums.size() ? m->m_record.enums[local].name.c_str()
                                                    : nullptr;
        }
    }
    return nullptr;
}

int VMetaObject::indexOfEnumerator(const char *name) const
{
    // Comparing a std::string with a null pointer is undefined, hence the early return.
    if (!name)
        return -1;
    // The search starts at the most derived class, so a name declared again there hides the base's
    // entry; within one class the first entry wins.
    for (const VMetaObject *m = this; m; m = m->m_super) {
        for (size_t i = 0; i < m->m_record.enums.size(); ++i) {
            if (m->m_record.enums[i].name == name)
                return m->m_enumOffset + int(i);
        }
    }
    return -1;
}

const char *VMetaObject::propertyName(int index) const
{
    for (const VMetaObject *m = this; m; m = m->m_super) {
        if (index >= m->m_propertyOffset) {
            size_t local = size_t(index - m->m_propertyOffset);
            return local < m->m_record.properties.size()
                       ? m->m_record.properties[local].name.c_str()
                       : nullptr;
        }
    }
    return nullptr;
}

// Gives the type text as it was recorded; it is not normalised like a method's parameter types.
const char *VMetaObject::propertyTypeName(int index) const
{
    for (const VMetaObject *m = this; m; m = m->m_super) {
        if (index >= m->m_propertyOffset) {
            size_t local = size_t(index - m->m_propertyOffset);
            return local < m->m_record.properties.size()
                       ? m->m_record.properties[local].type.c_str()
                       : nullptr;
        }
    }
    return nullptr;
}

const char *VMetaObject::propertyAttributes(int index) const
{
    for (const VMetaObject *m = this; m; m = m->m_super) {
        if (index >= m->m_propertyOffset) {
            size_t local = size_t(index - m->m_propertyOffset);
            return local < m->m_record.properties.size()
                       ? m->m_record.properties[local].attributes.c_str()
                       : nullptr;
        }
    }
    return nullptr;
}

int VMetaObject::indexOfProperty(const char *name) const
{
    if (!name)
        return -1;
    // A property declared again in a derived class is found before the base's, yet the base's
    // keeps its own index and stays reachable by it.
    for (const VMetaObject *m = this; m; m = m->m_super) {
        for (size_t i = 0; i < m->m_record.properties.size(); ++i) {
            if (m->m_record.properties[i].name == name)
                return m->m_propertyOffset + int(i);
        }
    }
    return -1;
}

int VMetaObject::classInfoCount() const
{
    int n = 0;
    for (const VMetaObject *m = this; m; m = m->m_super)
        n += int(m->m_record.classInfo.size());
    return n;
}

// Class information is indexed base first, like methods.
static const std::pair<std::string, std::string> *classInfoAt(const VMetaObject *mo, int index,
                                                              const auto &recordOf)
{
    // No offset is stored for class information, so the chain is rebuilt base first and the index
    // is reduced by each list passed. With two entries in the base and one here, index 2 becomes 0
    // at the second list.
    std::vector<const VMetaObject *> chain;
    for (const VMetaObject *m = mo; m; m = m->superClass())
        chain.insert(chain.begin(), m);
    for (const VMetaObject *m : chain) {
        const auto &list = recordOf(m);
        if (index < int(list.size()))
            return index >= 0 ? &list[size_t(index)] : nullptr;
        index -= int(list.size());
    }
    return nullptr;
}

const char *VMetaObject::classInfoName(int index) const
{
    // The lambda is written inside the member function because m_record is private and the free
    // helper cannot reach it.
    auto p = classInfoAt(
        this, index, [](const VMetaObject *m) -> const auto & { return m->m_record.classInfo; });
    return p ? p->first.c_str() : nullptr;
}

const char *VMetaObject::classInfoValue(int index) const
{
    auto p = classInfoAt(
        this, index, [](const VMetaObject *m) -> const auto & { return m->m_record.classInfo; });
    return p ? p->second.c_str() : nullptr;
}

int VMetaObject::indexOfClassInfo(const char *name) const
{
    if (!name)
        return -1;
    // The most derived entry wins.
    for (int i = classInfoCount() - 1; i >= 0; --i) {
        // The index is always in range here, so the name is not null; the comparison is by
        // content, not by pointer.
        if (std::string_view(classInfoName(i)) == name)
            return i;
    }
    return -1;
}

std::string VMetaObject::normalizedSignature(std::string_view signature)
{
    std::string s = squeezeSpaces(signature);
    // An identifier cannot begin with a digit, so removing the code never cuts into a real name.
    if (!s.empty() && (s[0] == '0' || s[0] == '1' || s[0] == '2'))
        s.erase(0, 1);
    auto open = s.find('(');
    if (open == std::string::npos)
        return s;
    // Taking the last ')' keeps parentheses inside a parameter type intact and drops whatever
    // follows the list, such as a trailing "const".
    auto close = s.rfind(')');
    std::string inner =
        s.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    std::vector<std::string> types;
    for (auto &t : splitParameters(inner))
        types.push_back(normalizeType(t));
    return VyrPrivate::joinSignature(s.substr(0, open), types);
}

// Compares parameter lists only; names are ignored, and a null text counts as having no
// parameters.
bool VMetaObject::checkConnectArgs(const char *signal, const char *method)
{
    ParsedSignature a = parseSignature(signal ? signal : "");
    ParsedSignature b = parseSignature(method ? method : "");
    // The receiver may take fewer arguments than the signal sends, never more, and those it takes
    // must match from the front: "a(int,bool)" fits "b(int)" but not "b(bool)".
    if (b.types.size() > a.types.size())
        return false;
    for (size_t i = 0; i < b.types.size(); ++i) {
        if (!typeMatches(a.types[i], b.types[i]))
            return false;
    }
    return true;
}

// Appends a signal known only by text and returns its absolute index: with offset 5 and two own
// methods, the new one is 7. Call it before a derived meta object is built, since that one copies
// the method count. Adding may move the record table, so record pointers and names fetched earlier
// must not be kept across the call. The name must not be null.
int VMetaObject::addDynamicSignal(const char *name, const std::vector<std::string> &parameterTypes)
{
    VyrPrivate::MethodRecord r;
    r.name = name;
    r.parameterTypes = parameterTypes;
    r.signature = VyrPrivate::joinSignature(r.name, r.parameterTypes);
    r.kind = VMetaMethod::Signal;
    m_record.methods.push_back(std::move(r));
    return methodCount() - 1;
}

int VMetaObject::signalIndexForEmission(const VMetaObject *mo, const VyrPrivate::MemberKey &key,
                                        const char *className)
{
    // emitSignal keeps this result in a static variable, so the lookup and its warning happen once
    // per instantiation rather than on each emission.
    int index = mo->indexOfMember(key, VMetaMethod::Signal);
    if (index < 0)
        vWarning("VMetaObject: a signal of %s is emitted but not listed in its meta block "
                 "(V_SIGNAL); the emission does nothing",
                 className);
    return index;
}

bool VMetaObject::invokeMethod(VObject *obj, const char *member, Vyr::ConnectionType type)
{
    if (!obj || !member)
        return false;
    const VMetaObject *mo = obj->metaObject();
    // A bare name picks the overload declared last, which is refused below if it takes arguments;
    // "name()" asks for the one without parameters.
    int index = mo->indexOfMethod(member);
    if (index < 0) {
        vWarning("VMetaObject::invokeMethod: no such method %s::%s", mo->className(), member);
        return false;
    }
    VMetaMethod m = mo->method(index);
    if (m.parameterCount() != 0) {
        vWarning("VMetaObject::invokeMethod: %s::%s takes arguments", mo->className(), member);
        return false;
    }
    // The method handle is captured by value because the call may run after this function has
    // returned. The result tells that the call was run or what posting returned, not what the
    // method itself gave back.
    return invokeMethod(
        obj, [obj, m]() { m.invoke(obj); }, type);
}
