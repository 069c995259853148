#pragma once

// VZelFormatOptions: what the formatter is asked to do. It holds the line
// writer's options, the newline type, the documents to format, the command
// line's flags and errors, and which format options the command line set.
//
//   VZelFormatOptions options = VZelFormatOptions::buildCommandLineOptions(arguments);
//   if (!options.errors().isEmpty()) { print them; fail; }
//   VZelFormatSettings settings(u"zelformat"_s);
//   for (const VString &file : options.files() + options.arguments())
//       format(file, options.optionsForFile(file, &settings));
//
// Precedence: an option given on the command line wins over the settings file
// that serves the document, which wins over the settings' declared defaults
// (equal to the defaults here).
//
// "-F list" names a file that lists the documents to format, one a line (empty
// lines are skipped). The option may be given more than once: every list is
// read, in the order given, and `files` holds all their entries in order.

#include "vyr/core/vglobal.h"
#include "vyr/core/vmetaenum.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "zeldom/vzeldomlinewriter.h"

class VZelFormatSettings;

// The newline type; Native keeps the line endings found in the document.
#define VYR_ZEL_FORMAT_LINE_ENDINGS(X) X(Native, 0) X(Windows, 1) X(Unix, 2) X(OldMacOs, 3)
V_ENUM_CLASS(VZelFormatOptionLineEndings, VYR_ZEL_FORMAT_LINE_ENDINGS, vint32)
#undef VYR_ZEL_FORMAT_LINE_ENDINGS

class VZelFormatOptions
{
public:
    using LineWriterOptions = VZelJS::Dom::LineWriterOptions;

    VZelFormatOptions();

    bool tabsEnabled() const { return m_options.formatOptions.useTabs; }
    void setTabsEnabled(bool tabs) { m_options.formatOptions.useTabs = tabs; }
    int indentWidth() const { return m_options.formatOptions.indentSize; }
    void setIndentWidth(int width) { m_options.formatOptions.indentSize = width; }
    // -1: no wrapping.
    int maxColumnWidth() const { return m_options.maxLineLength; }
    void setMaxColumnWidth(int width) { m_options.maxLineLength = width; }
    bool normalizeEnabled() const
    {
        return m_options.attributesSequence == LineWriterOptions::AttributesSequence::Normalize;
    }
    void setNormalizeEnabled(bool normalize)
    {
        m_options.attributesSequence = normalize ? LineWriterOptions::AttributesSequence::Normalize
                                                 : LineWriterOptions::AttributesSequence::Preserve;
    }
    VZelFormatOptionLineEndings newline() const { return m_newline; }
    void setNewline(VZelFormatOptionLineEndings newline) { m_newline = newline; }
    bool objectsSpacing() const { return m_options.objectsSpacing; }
    void setObjectsSpacing(bool spacing) { m_options.objectsSpacing = spacing; }
    bool functionsSpacing() const { return m_options.functionsSpacing; }
    void setFunctionsSpacing(bool spacing) { m_options.functionsSpacing = spacing; }
    bool sortImports() const { return m_options.sortImports; }
    void setSortImports(bool sort) { m_options.sortImports = sort; }
    LineWriterOptions::SemicolonRule semicolonRule() const { return m_options.semicolonRule; }
    void setSemicolonRule(LineWriterOptions::SemicolonRule rule) { m_options.semicolonRule = rule; }

    const LineWriterOptions &lineWriterOptions() const { return m_options; }
    // The entries of the -F lists, in order.
    const VStringList &files() const { return m_files; }
    // The positional arguments, in order.
    const VStringList &arguments() const { return m_arguments; }
    // The command line's error (at most one); empty when it parsed.
    const VStringList &errors() const { return m_errors; }
    bool isVerbose() const { return m_verbose; }
    bool isInplace() const { return m_inplace; }
    bool forceEnabled() const { return m_force; }
    bool ignoreSettingsEnabled() const { return m_ignoreSettings; }
    bool writeDefaultsEnabled() const { return m_writeDefaults; }

    // Parses a whole command line (program name first). Help, version, unknown
    // options and missing values are answered by the parser, which ends the
    // program; every other problem ends parsing with its message in errors().
    static VZelFormatOptions buildCommandLineOptions(const VStringList &arguments);

    // Takes every format key the command line did not set from `settings`.
    void applySettings(const VZelFormatSettings &settings);
    // The options for one document: in place when -F was used, and with the
    // settings file that serves the document applied unless --ignore-settings
    // was given. A null `settings` applies none.
    VZelFormatOptions optionsForFile(const VString &fileName, VZelFormatSettings *settings) const;

    // The line endings of the first line break of `text`; Unix, with a
    // warning, when there is none or it is not one of the three kinds.
    static LineWriterOptions::LineEndings detectLineEndings(const VString &text);
    // "unix", "windows", "macos", "native"; anything else gives Unix with a
    // warning.
    static VZelFormatOptionLineEndings parseEndings(const VString &text);

private:
    // The format options set on the command line.
    enum SetOption : unsigned {
        TabsSet = 0x001,
        IndentWidthSet = 0x002,
        MaxColumnWidthSet = 0x004,
        NormalizeSet = 0x008,
        NewlineSet = 0x010,
        ObjectsSpacingSet = 0x020,
        FunctionsSpacingSet = 0x040,
        SortImportsSet = 0x080,
        SemicolonRuleSet = 0x100,
    };
    bool isSetOnCommandLine(SetOption option) const { return (m_setOptions & option) != 0; }

    LineWriterOptions m_options;
    VZelFormatOptionLineEndings m_newline = VZelFormatOptionLineEndings::Native;
    VStringList m_files;
    VStringList m_arguments;
    VStringList m_errors;
    bool m_verbose = false;
    bool m_inplace = false;
    bool m_force = false;
    bool m_ignoreSettings = false;
    bool m_writeDefaults = false;
    unsigned m_setOptions = 0;
};
