#pragma once
// One entry of the table the page calls into: a name, the thread it runs on, and a decoder that
// turns the call's arguments into a ready action (or throws BadArguments, so nothing runs).

#include <functional>
#include <string>

#include "host/arguments.hpp"
#include "host/reply.hpp"

namespace tvrl::desktop {

enum class RunsOn {
    MainThread,  // completes at once or later from a main-loop callback (dialogs)
    Worker,      // network: its own thread, any number at once, none queued
};

using Action = std::function<void(Completion)>;

struct Operation {
    std::string name;
    RunsOn runs_on;
    std::function<Action(const Arguments&)> decode;
};

// An action that computes its reply synchronously (on whichever thread runs it).
template <class F>
Action computed(F compute) {
    return [compute = std::move(compute)](const Completion& done) { done(compute()); };
}

}  // namespace tvrl::desktop
