/*
 * Loads a document into a DOM environment, then edits one of its objects in memory and checks that
 * the edits can be read back. The setup leaves the loaded document in tFile, which the test reads,
 * so the setup must run first. The test adds a property and a binding of the same name, then finds
 * both again through the object's propertyInfos.
 */
#include "testdommerging.h"

#include "zeldom/vzeldomattributes.h"
#include "zeldom/vzeldomcompare.h"
#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomfiletoload.h"
#include "zeldom/vzeldommutableitem.h"
#include "zeldom/vzeldomscriptexpression.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vlibraryinfo.h"
#include "vyr/test/vtest.h"
#include "vyr/zel/vzeljsast.h"

using namespace Vyr::Literals;

namespace VZelJS {
namespace Dom {

void TestDomMerging::initTestCase()
{
    // A relative path, so the test depends on the directory it is run from.
    const VString baseDir = VString::fromLatin1("../domdata") + VString::fromLatin1("/dommerging");
    const VList<VString> loadPaths = {baseDir, VLibraryInfo::path(VLibraryInfo::LibraryPath(7))};
    const auto environment = std::make_shared<DomEnvironment>(
        loadPaths,
        DomEnvironment::Options(DomEnvironment::Option::SingleThreaded) |
            DomEnvironment::Option::NoDependencies,
        DomCreationOption::Plain, nullptr);
    const VString testFile = baseDir + u"/test1.zel"_s;
    // The callback writes to a member through this, so the test object must outlive the load.
    environment->loadFile(
        FileToLoad::fromFileSystem(environment, testFile),
        [this](const Path &, const DomItem &, const DomItem &newItem) { tFile = newItem; },
        std::nullopt, nullptr);
    // The folder itself: no callback, so tFile stays the document's record.
    environment->loadFile(FileToLoad::fromFileSystem(environment, baseDir), nullptr, std::nullopt,
                          nullptr);
    // tFile is examined only after this call, by which time the callback must have run.
    environment->loadPendingDependencies();
    VVERIFY2(tFile, "tFile");
    // Moves from the file's record to the document inside it, which has the components; the result
    // is verified again because this step can fail separately.
    tFile = tFile.field(u"currentItem");
    VVERIFY2(tFile, "tFile");
}

void TestDomMerging::testReformat()
{
    const DomItem comp1 = tFile.field(u"components").key(VString()).index(0);
    VVERIFY2(comp1, "comp1");
    const DomItem obj1 = comp1.field(u"objects").index(0);
    VVERIFY2(obj1, "obj1");

    // Bindings are looked up by name and each name leads to a list, hence the count and the
    // index(0) below.
    const DomItem w = obj1.field(u"bindings").key(u"width"_s);
    VVERIFY2(w.indexes() > 0, "w.length() > 0");
    VCOMPARE(w.indexes(), vint64(1));
    const DomItem widthValue = w.index(0).field(u"value");
    if (const auto expPtr = widthValue.ownerAs<ScriptExpression>())
        VCOMPARE(expPtr->code().toString(), u"{ height *3/4 }"_s);

    // Addresses the same object as obj1, by owner and path, but through the type that has the add
    // methods.
    MutableDomItem myObj(obj1.owner(), obj1.pathFromOwner());

    PropertyDefinition pDef;
    pDef.name = u"foo"_s;
    pDef.typeName = u"int"_s;
    const MutableDomItem propertyDef = myObj.addPropertyDef(pDef, AddOption::Overwrite);
    VVERIFY2(propertyDef.owner(), "propertyDef");

    const auto script = std::make_shared<ScriptExpression>(
        u"42"_s, ScriptExpression::ExpressionType::BindingExpression);
    const MutableDomItem binding =
        myObj.addBinding(Binding(u"foo"_s, script, BindingType::Normal), AddOption::Overwrite);
    VVERIFY2(binding.owner(), "binding");

    VCOMPARE(binding.item().field(u"value").field(u"errors").indexes(), vint64(0));
    const auto expr = binding.item().field(u"value").ownerAs<ScriptExpression>();
    // The ast pointer is tested before its kind is read; 42 has to parse to a numeric literal.
    VVERIFY2(expr && expr->ast(), "expr && expr->ast()");
    VCOMPARE(int(expr->ast()->kind), int(AST::NumericLiteral::KIND));

    // Looked up after both additions, as the entry for foo must show the definition and the
    // binding together.
    const DomItem propertyInfo = myObj.field(u"propertyInfos").item().key(u"foo"_s);
    const MutableDomItem pInfo(propertyInfo.owner(), propertyInfo.pathFromOwner());
    VVERIFY(propertyDef.item() == pInfo.field(u"propertyDefs").index(0).item());
    const MutableDomItem firstBinding = pInfo.field(u"bindings").index(0);
    // Equal owner and equal path together show that both items refer to the same binding.
    VVERIFY(binding.owner() == firstBinding.owner());
    VCOMPARE(binding.pathFromOwner(), firstBinding.pathFromOwner());
}

} // namespace Dom
} // namespace VZelJS
