#pragma once
// Decoding of an operation's named arguments. A fault stops the call before anything runs and
// becomes the Russian text the page is rejected with.

#include <string>
#include <string_view>
#include <vector>

#include "host/reply.hpp"

namespace tvrl::desktop {

// Thrown only inside decoding and caught by the operation table (see Operation::decode).
struct BadArguments {
    std::string text;
};

// One call's arguments; every accessor throws BadArguments when the key is missing or its value
// has the wrong type.
class Arguments {
  public:
    Arguments(std::string_view operation, const Json& args);

    std::string string(std::string_view key) const;
    const Json& object(std::string_view key) const;
    // Any JSON value; a missing key reads as null.
    Json value_or_null(std::string_view key) const;

    [[noreturn]] void fail(std::string_view what) const;

  private:
    const Json* find(std::string_view key) const;
    std::string operation_;
    const Json& args_;
};

}  // namespace tvrl::desktop
