#pragma once

// VZelDirParser: reads a module-definition file ("zeldir").
//
// One command per line; tokens are separated by white space; empty lines and
// everything from a "#" that starts a token to the end of the line are
// ignored. The commands:
//
//   module <URI>                                  the module's URI
//   [singleton] [internal] <Type> [<version>] <file>   a document export
//   <Namespace> [<version>] <file.js | file.mjs>  a script export
//   import <URI> [<version> | auto]               imported along by importers
//   depends <URI> [<version> | auto]              a dependency
//   typeinfo <file>                               a type description
//   [optional] plugin <name> [<path>]             a native plug-in
//   linktarget <name>  classname <name>           native plug-in data
//   prefer <path>                                 where the module's files are
//   designersupported                             usable by designers
//
// A version is "<major>" or "<major>.<minor>" in decimal. An unknown command,
// a wrong number of arguments, a bad version or a bad name is an error; the
// line is skipped and reading goes on.

#include "vyr/core/vlist.h"
#include "vyr/core/vstringlist.h"
#include "vyr/zel/vzeljsdiagnosticmessage.h"

class VZelDirParser
{
public:
    // -1 for a part the entry does not give.
    struct Version
    {
        int major = -1;
        int minor = -1;

        bool hasMajor() const { return major >= 0; }
        bool hasMinor() const { return minor >= 0; }
        friend bool operator==(const Version &, const Version &) = default;
    };

    struct Component
    {
        VString typeName;
        VString fileName;
        Version version;
        bool internal = false;
        bool singleton = false;
        friend bool operator==(const Component &, const Component &) = default;
    };

    struct Script
    {
        VString nameSpace;
        VString fileName;
        Version version;
        friend bool operator==(const Script &, const Script &) = default;
    };

    struct Import
    {
        VString module;
        Version version;
        bool isAuto = false;
        friend bool operator==(const Import &, const Import &) = default;
    };

    struct Plugin
    {
        VString name;
        VString path;
        bool optional = false;
        friend bool operator==(const Plugin &, const Plugin &) = default;
    };

    VZelDirParser() = default;

    // Reads `text`, replacing what an earlier parse read. True when no error.
    bool parse(const VString &text);
    void clear();
    bool hasError() const { return !m_errors.isEmpty(); }
    // The problems found, each text starting with "<uri>:<line>:<column>: ".
    VList<VZelJS::DiagnosticMessage> errors(const VString &uri) const;

    VString typeNamespace() const { return m_typeNamespace; }
    const VList<Component> &components() const { return m_components; }
    const VList<Script> &scripts() const { return m_scripts; }
    const VList<Import> &imports() const { return m_imports; }
    const VList<Import> &dependencies() const { return m_dependencies; }
    const VStringList &typeInfos() const { return m_typeInfos; }
    const VList<Plugin> &plugins() const { return m_plugins; }
    const VStringList &classNames() const { return m_classNames; }
    VString linkTarget() const { return m_linkTarget; }
    VString preferredPath() const { return m_preferredPath; }
    bool designerSupported() const { return m_designerSupported; }

private:
    struct Error
    {
        VString text;
        VZelJS::SourceLocation location;
    };
    struct Token;
    void parseLine(const VList<Token> &tokens, vuint32 line);
    void error(const VString &text, const VZelJS::SourceLocation &location);

    VString m_typeNamespace;
    VList<Component> m_components;
    VList<Script> m_scripts;
    VList<Import> m_imports;
    VList<Import> m_dependencies;
    VStringList m_typeInfos;
    VList<Plugin> m_plugins;
    VStringList m_classNames;
    VString m_linkTarget;
    VString m_preferredPath;
    VList<Error> m_errors;
    bool m_designerSupported = false;
};
