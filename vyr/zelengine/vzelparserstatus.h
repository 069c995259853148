#pragma once

// VZelParserStatus: the interface of a native type that wants to know when
// the engine starts and finishes setting up one of its objects. A type that
// implements it derives from it beside VObject and says so in its class
// information, as reflection cannot see a second base:
//
//     class Timer : public VObject, public VZelParserStatus {
//         V_META_BEGIN
//         V_CLASSINFO("ZEL.Interfaces", "VZelParserStatus")
//         ...
//
// The engine's identifier of the interface is VZelParserStatus::interfaceId.

class VZelParserStatus
{
public:
    static constexpr const char *interfaceId = "org.vyr.zel.ParserStatus";

    virtual ~VZelParserStatus();
    virtual void classBegin() = 0;
    virtual void componentComplete() = 0;
};
