#pragma once

// VCommandLineOption: one option of a command line: its names (one letter
// names are written "-x", longer ones "--name"), its description for the
// help text, and, when it takes a value, the value's name and default.
//
//   VCommandLineOption width({"w", "indent-width"}, "How many spaces.", "width", "4");

#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"

#include <memory>

class VCommandLineOption
{
public:
    enum Flag { NoFlag = 0x0, HiddenFromHelp = 0x1 };

    explicit VCommandLineOption(const VString &name);
    explicit VCommandLineOption(const VStringList &names);
    VCommandLineOption(const VString &name, const VString &description,
                       const VString &valueName = VString(),
                       const VString &defaultValue = VString());
    VCommandLineOption(const VStringList &names, const VString &description,
                       const VString &valueName = VString(),
                       const VString &defaultValue = VString());
    VCommandLineOption(const VCommandLineOption &other);
    VCommandLineOption &operator=(const VCommandLineOption &other);
    ~VCommandLineOption();

    // The names; names that are empty, start with "-" or hold "=" are dropped.
    VStringList names() const;

    // An option with a value name takes a value.
    void setValueName(const VString &name);
    VString valueName() const;

    void setDescription(const VString &description);
    VString description() const;

    void setDefaultValue(const VString &defaultValue);
    void setDefaultValues(const VStringList &defaultValues);
    VStringList defaultValues() const;

    void setFlags(int flags);
    int flags() const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};
