/*
 * Holds the description of one option in a privately owned Data block. All constructors but the
 * copy constructor end in the one taking a name list and a default value, where names are
 * filtered; no setter changes them later. Copies are deep, so changing one option leaves its
 * copies as they were.
 */
#include "vyr/core/vcommandlineoption.h"

#include "vyr/core/vlogging.h"

struct VCommandLineOption::Data
{
    VStringList names;
    VString valueName;
    VString description;
    VStringList defaultValues;
    // Bits from the Flag enum; they are stored without being interpreted here.
    int flags = NoFlag;
};

namespace {

// Keeps the given order and drops bad names with a warning, so the result can be empty. A parser
// splits arguments at '=' and strips leading dashes, so names containing them could not be matched
// reliably.
VStringList validNames(const VStringList &names)
{
    VStringList valid;
    for (const VString &name : names) {
        if (name.isEmpty() || name.startsWith(u'-') || name.contains(u'=')) {
            vWarning("VCommandLineOption: invalid option name \"%s\"", name.toStdString().c_str());
            continue;
        }
        valid.append(name);
    }
    return valid;
}

} // namespace

VCommandLineOption::VCommandLineOption(const VString &name)
    : VCommandLineOption(VStringList(name), VString())
{}

VCommandLineOption::VCommandLineOption(const VStringList &names)
    : VCommandLineOption(names, VString())
{}

VCommandLineOption::VCommandLineOption(const VString &name, const VString &description,
                                       const VString &valueName, const VString &defaultValue)
    : VCommandLineOption(VStringList(name), description, valueName, defaultValue)
{}

VCommandLineOption::VCommandLineOption(const VStringList &names, const VString &description,
                                       const VString &valueName, const VString &defaultValue)
    : d(std::make_unique<Data>())
{
    d->names = validNames(names);
    d->description = description;
    d->valueName = valueName;
    // An empty string means no default, not a default that is empty.
    if (!defaultValue.isEmpty())
        d->defaultValues.append(defaultValue);
}

VCommandLineOption::VCommandLineOption(const VCommandLineOption &other)
    : d(std::make_unique<Data>(*other.d))
{}

VCommandLineOption &VCommandLineOption::operator=(const VCommandLineOption &other)
{
    // Copies the contents into the existing block, so d keeps pointing at the same Data.
    if (this != &other)
        *d = *other.d;
    return *this;
}

VCommandLineOption::~VCommandLineOption() = default;

VStringList VCommandLineOption::names() const
{
    return d->names;
}

void VCommandLineOption::setValueName(const VString &name)
{
    d->valueName = name;
}

VString VCommandLineOption::valueName() const
{
    return d->valueName;
}

void VCommandLineOption::setDescription(const VString &description)
{
    d->description = description;
}

VString VCommandLineOption::description() const
{
    return d->description;
}

void VCommandLineOption::setDefaultValue(const VString &defaultValue)
{
    // Replaces all earlier defaults, so an empty string clears them.
    d->defaultValues.clear();
    if (!defaultValue.isEmpty())
        d->defaultValues.append(defaultValue);
}

void VCommandLineOption::setDefaultValues(const VStringList &defaultValues)
{
    // Stored as given: unlike in setDefaultValue, empty strings in the list are kept.
    d->defaultValues = defaultValues;
}

VStringList VCommandLineOption::defaultValues() const
{
    return d->defaultValues;
}

void VCommandLineOption::setFlags(int flags)
{
    d->flags = flags;
}

int VCommandLineOption::flags() const
{
    return d->flags;
}
