/*
 * Reads named values out of one call's JSON object and throws BadArguments, with the operation's
 * name in the text, when a value does not fit.
 */
#include "host/arguments.hpp"

namespace tvrl::desktop {

namespace {

// Static because Arguments keeps a reference: a temporary object here would be gone once the
// constructor returned.
const Json& empty_object() {
    static const Json kEmpty = Json::object();
    return kEmpty;
}

}  // namespace

Arguments::Arguments(std::string_view operation, const Json& args)
    : operation_(operation), args_(args.is_null() ? empty_object() : args) {
    // Checked once here, so the accessors can assume an object. An array such as [1] is refused as
    // a whole instead of showing up as a missing key.
    if (!args_.is_object()) fail("аргументы должны быть объектом");
}

void Arguments::fail(std::string_view what) const {
    throw BadArguments{"неверные аргументы «" + operation_ + "»: " + std::string(what)};
}

const Json* Arguments::find(std::string_view key) const {
    const auto it = args_.find(key);
    return it == args_.end() ? nullptr : &*it;
}

std::string Arguments::string(std::string_view key) const {
    const Json* value = find(key);
    if (value == nullptr) fail("нет аргумента «" + std::string(key) + "»");
    if (!value->is_string()) fail("аргумент «" + std::string(key) + "» должен быть строкой");
    return value->get<std::string>();
}

const Json& Arguments::object(std::string_view key) const {
    const Json* value = find(key);
    if (value == nullptr) fail("нет аргумента «" + std::string(key) + "»");
    if (!value->is_object()) fail("аргумент «" + std::string(key) + "» должен быть объектом");
    return *value;
}

// The caller cannot tell a missing key from an explicit null.
Json Arguments::value_or_null(std::string_view key) const {
    const Json* value = find(key);
    return value == nullptr ? Json(nullptr) : *value;
}

}  // namespace tvrl::desktop
