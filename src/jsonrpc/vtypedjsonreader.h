#pragma once

// VTypedJson::Reader fills a typed value from a JSON value. The value's walk
// (vtypedjsonwalk.h) drives it; the reader answers each call from the part of
// the input the walk has reached, converts leaves and collects warnings whose
// text names the place by a dotted path (".textDocument.uri",
// ".contentChanges.0.text"; empty at the root).
//
// Every warning sets the failure flag, and so does an absent value where a
// record is expected (without a warning of its own). Once the flag is set no
// further record is entered: records met later keep their values, while
// leaves, lists, enumerations and free JSON members are still read.
//
//     VTypedJson::Reader reader(params);
//     Position position;
//     VTypedJson::doWalk(reader, position);
//     if (!reader.errorMessages().isEmpty()) { report;
//     reader.clearErrorMessages(); }
//
// Messages still held when the reader is destroyed are logged as warnings in
// "vyr.jsonrpc". Variants are read by trying their alternatives in order on a
// saved and restored copy of the reader's state; when all fail, the messages
// become "All options of variant failed:" followed by one "Type %1 failed with
// errors:" block per alternative.
//
// A variant type may name, by the shape of the JSON value, the one alternative
// to read instead of that trial: a function found by argument-dependent lookup,
//     int typedJsonVariantChoice(const std::variant<Ts...> &, const VJsonValue &current);
// returns the index of that alternative, or -1 to run the trial. The chosen
// alternative is read as the only one: when it fails, the report is the same
// as for a trial of that single alternative. The choice is not asked once the
// reader has failed.

#include "jsonrpc/vtypedjsonglobal.h"
#include "jsonrpc/vtypedjsonwalk.h"

#include "vyr/core/vjsonarray.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vjsonvalue.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vmetaenum.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vstringview.h"

#include <concepts>
#include <cstddef>
#include <typeinfo>
#include <utility>
#include <variant>

namespace VTypedJson {

// One level of the value stack: the value, and its member name (member
// levels) or element index (element levels; -1 otherwise).
struct ValueStack
{
    VJsonValue value;
    VString fieldName;
    int index = -1;
};

// One entered object: the member names opened in it.
struct ObjectStack
{
    VList<VString> visitedFields;
};

// The whole state of a reader; copied and assigned as a whole to try the
// alternatives of a variant.
struct ReaderPrivate
{
    VList<ValueStack> valuesStack;
    VList<ObjectStack> objectsStack;
    bool failed = false;
    VStringList messages;
};

class Reader
{
public:
    static constexpr bool isReading = true;

    explicit Reader(const VJsonValue &value);
    VYR_DISABLE_COPY_MOVE(Reader)
    ~Reader();

    VStringList errorMessages() const;
    // Empties the messages; the failure flag stays.
    void clearErrorMessages();
    bool hasFailed() const;
    VString currentPath() const;
    const VJsonValue &currentValue() const;

    bool startObjectF(const char *type, ObjectOptions options, vuint64 identity);
    void endObjectF(const char *type, ObjectOptions options, vuint64 identity);
    bool startField(const char *name);
    bool startField(const VString &name);
    void endField(const char *name);
    void endField(const VString &name);
    bool startArrayF(int &size);
    void endArrayF(int &size);
    bool startElement(int index);
    void endElement(int index);
    bool startTuple(int size);
    void endTuple(int size);

    void handleBasic(bool &value);
    void handleBasic(int &value);
    void handleBasic(double &value);
    void handleBasic(VByteArray &value);
    void handleBasic(VString &value);
    void handleJson(VJsonValue &value);
    void handleJson(VJsonObject &value);
    void handleJson(VJsonArray &value);
    void handleNullType();
    template<class E> void handleEnum(E &value);
    template<class... Ts> void handleVariant(std::variant<Ts...> &value);

    void warn(const VString &message);
    void warnMissing(VStringView type);
    void warnNonNull();
    void warnExtra(const VJsonObject &extraFields);
    void warnInvalidSize(int expected, int actual);
    // Members of the current object that no startField named.
    VJsonObject getExtraFields() const;

private:
    int readEnum(const VMetaEnum *metaEnum, const std::type_info &type);
    // Starts a variant trial: the state to restore between alternatives.
    ReaderPrivate saveState() const { return *d; }
    void restoreState(const ReaderPrivate &state) { *d = state; }
    void endVariant(bool succeeded, VStringList &&failures);
    // Reads alternative `choice` as the only one.
    template<class... Ts> void readChosenAlternative(std::variant<Ts...> &value, int choice);
    void addFailure(VStringList &failures, const std::type_info &alternative) const;

    ReaderPrivate *d;
};

template<class E> void Reader::handleEnum(E &value)
{
    value = static_cast<E>(readEnum(vMetaEnumOf<E>(), typeid(E)));
}

template<class... Ts> void Reader::readChosenAlternative(std::variant<Ts...> &value, int choice)
{
    bool succeeded = false;
    VStringList failures;
    auto readIf = [&]<std::size_t I>() {
        if (I != std::size_t(choice))
            return;
        using A = std::variant_alternative_t<I, std::variant<Ts...>>;
        A candidate{};
        doWalk(*this, candidate);
        if (hasFailed()) {
            addFailure(failures, typeid(A));
        } else {
            succeeded = true;
            value.template emplace<I>(std::move(candidate));
        }
    };
    [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        (readIf.template operator()<I>(), ...);
    }
    (std::index_sequence_for<Ts...>());
    endVariant(succeeded, std::move(failures));
}

template<class... Ts> void Reader::handleVariant(std::variant<Ts...> &value)
{
    if constexpr (requires(const VJsonValue &json) {
                      {
                          typedJsonVariantChoice(std::as_const(value), json)
                          } -> std::convertible_to<int>;
                  }) {
        if (!hasFailed()) {
            const int choice = typedJsonVariantChoice(std::as_const(value), currentValue());
            if (choice >= 0 && choice < int(sizeof...(Ts))) {
                readChosenAlternative(value, choice);
                return;
            }
        }
    }
    const ReaderPrivate saved = saveState();
    int status = 0; // 0 nothing tried, 1 an alternative failed, 2 one succeeded
    VStringList failures;
    auto tryAlternative = [&]<std::size_t I>() {
        using A = std::variant_alternative_t<I, std::variant<Ts...>>;
        if (status == 2)
            return;
        if (status == 1)
            restoreState(saved);
        else
            status = 1;
        A candidate{};
        doWalk(*this, candidate);
        if (hasFailed()) {
            addFailure(failures, typeid(A));
        } else {
            status = 2;
            value.template emplace<I>(std::move(candidate));
        }
    };
    [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        (tryAlternative.template operator()<I>(), ...);
    }
    (std::index_sequence_for<Ts...>());
    endVariant(status == 2, std::move(failures));
}

} // namespace VTypedJson
