// zel: runs a Zel document under the debugger. It reads and parses the
// document, serves the debug protocol on the loopback address and answers
// the translation service from the document's translatable texts. It draws
// nothing, and runs until it is killed.

#include "vyr/core/vcoreapplication.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vregularfile.h"
#include "vyr/core/vurl.h"
#include "zeldebugserver.h"
#include "zelruntimeoptions.h"

namespace {

// The server is touched only after both the read and the parse have succeeded, so a failed load
// leaves its document unchanged. Either failure prints one line to standard error and returns
// false; the caller decides what that means for the process.
bool loadDocument(const VString &path, ZelDebugServer *server)
{
    VString code;
    VRegularFile::Failure failure;
    if (!VRegularFile::readText(path, &code, &failure)) {
        zelWriteLine(true, VString("zel: cannot read ") + VRegularFile::message(path, failure));
        return false;
    }
    const ZelDocumentTexts document = findTranslatableTexts(code);
    if (!document.ok) {
        zelWriteLine(true, VString("zel: ") + path + VChar(u':') + document.error);
        return false;
    }
    server->setDocument(VUrl::fromLocalFile(VFileInfo(path).absoluteFilePath()), document.texts);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    VCoreApplication app(argc, argv);
    VStringList arguments = VCoreApplication::arguments();
    arguments.removeFirst();
    ZelRuntimeOptions options;
    VString error;
    if (!parseZelRuntimeArguments(arguments, &options, &error)) {
        zelWriteLine(true, VString("zel: ") + error);
        return 2;
    }
    if (options.help) {
        zelWriteLine(false, zelRuntimeHelp());
        return 0;
    }
    VStringList services = options.services;
    // Without the restricted option the requested list is replaced by DebugTranslation alone. With
    // it the list goes on as given, and the server's constructor still drops names it does not
    // implement.
    if (!options.restricted)
        services = VStringList{VString("DebugTranslation")};
    ZelDebugServer server(services);
    if (options.block) {
        // With the block option the document is loaded only when a client's hello arrives, and a
        // failed load then makes handleHello exit the application with status 1. The path is
        // captured by value, the server by reference, which holds because it outlives the event
        // loop run below.
        const VString path = options.document;
        server.setHelloHandler([path, &server] { return loadDocument(path, &server); });
    } else if (!loadDocument(options.document, &server)) {
        return 1;
    }
    if (!server.listen(options.firstPort, options.lastPort)) {
        zelWriteLine(false, VString("ZEL Debugger: Unable to listen to port range %1-%2")
                                .arg(options.firstPort)
                                .arg(options.lastPort));
        return 1;
    }
    zelWriteLine(false,
                 VString("ZEL Debugger: Waiting for connection on port %1").arg(server.port()));
    return VCoreApplication::exec();
}
