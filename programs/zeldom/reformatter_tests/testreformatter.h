#pragma once

// The DOM's text writers: indentation measurement, the plain line writer's
// line ends, the write-out of whole documents of ../domdata/reformatter
// compared with reference files, and the JavaScript reformatter on snippets.

#include "zeldom/vzeldomlinewriter.h"
#include "zeldom/vzeldomscriptexpression.h"

#include "vyr/core/vobject.h"

namespace VZelJS {
namespace Dom {

class TestReformatter : public VObject
{
    V_OBJECT_NAMED(TestReformatter, VObject, "VZelJS::Dom::TestReformatter")

public:
    TestReformatter() = default;

    // The code parsed as `expressionType` and written out through the
    // reformatter (the plain line writer without a line-length limit, the
    // indenting one otherwise), flushed without a final line end.
    VString formatPlainJS(const VString &code, ScriptExpression::ExpressionType expressionType,
                          const LineWriterOptions &options) const;

private:
    void lineByLineReformatter_data();
    void lineByLineReformatter();
    void manualReformatter_data();
    void manualReformatter();
    void indentInfo();
    void lineWriter();
    void hoistableDeclaration_data();
    void hoistableDeclaration();
    void typeAnnotations_data();
    void typeAnnotations();
    void exportDeclarations_data();
    void exportDeclarations();
    void carryoverMJS_data();
    void carryoverMJS();
    void importDeclarations_data();
    void importDeclarations();
    void methodDefinitions_data();
    void methodDefinitions();
    void statementList_data();
    void statementList();
    void comments_data();
    void comments();

    enum class WriterKind { Indenting, Plain };
    // Loads the row's document, writes it out with the writer and compares
    // the result with the row's reference file line by line.
    void compareWithReference(WriterKind writerKind);

    V_META_BEGIN
    V_SLOT(lineByLineReformatter_data)
    V_SLOT(lineByLineReformatter)
    V_SLOT(manualReformatter_data)
    V_SLOT(manualReformatter)
    V_SLOT(indentInfo)
    V_SLOT(lineWriter)
    V_SLOT(hoistableDeclaration_data)
    V_SLOT(hoistableDeclaration)
    V_SLOT(typeAnnotations_data)
    V_SLOT(typeAnnotations)
    V_SLOT(exportDeclarations_data)
    V_SLOT(exportDeclarations)
    V_SLOT(carryoverMJS_data)
    V_SLOT(carryoverMJS)
    V_SLOT(importDeclarations_data)
    V_SLOT(importDeclarations)
    V_SLOT(methodDefinitions_data)
    V_SLOT(methodDefinitions)
    V_SLOT(statementList_data)
    V_SLOT(statementList)
    V_SLOT(comments_data)
    V_SLOT(comments)
    V_META_END
};

} // namespace Dom
} // namespace VZelJS
