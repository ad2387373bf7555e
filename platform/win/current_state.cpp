#include "platform/win/current_state.h"

#include "platform/platform_state.h"

#include <QtGlobal>

namespace platform {

namespace {

// A plain pointer, so that no static destructor ever reaches the state: it
// lives from Initialize to Shutdown and no longer.
State* current = nullptr;

} // namespace

State& CurrentState()
{
    if (!current)
        qFatal("orvika platform used without a platform state: call platform::Initialize (TApplication::Initialize) "
               "first, and nothing after platform::Shutdown");
    return *current;
}

bool HasState()
{
    return current != nullptr;
}

void SetCurrentState(State* state)
{
    current = state;
}

} // namespace platform
