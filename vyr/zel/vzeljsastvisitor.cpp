#include "vyr/zel/vzeljsastvisitor.h"

namespace VZelJS {
namespace AST {

// Out of line, so the vtables have one home.
BaseVisitor::~BaseVisitor() = default;
Visitor::~Visitor() = default;
JSVisitor::~JSVisitor() = default;

} // namespace AST
} // namespace VZelJS
