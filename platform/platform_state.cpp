#include "platform/platform_state.h"

#include "platform/win/current_state.h"
#include "platform/win/qt_backend.h"

#include <QTimer>
#include <QtGlobal>

namespace platform {

State::State() = default;
State::~State() = default;

void Initialize(int argc, char** argv)
{
    if (HasState())
        qFatal("platform::Initialize called twice: call platform::Shutdown before making another platform state");
    win::StartQt(argc, argv);
    auto* state = new State;
    if (TraceEnabled())
        state->messageObserver = TraceObserver();
    SetCurrentState(state);
}

void Shutdown()
{
    if (!HasState())
        qFatal("platform::Shutdown called without a platform state: platform::Initialize was not called, or "
               "Shutdown was called twice");
    // Detached first: a destructor that calls back into the platform while
    // the state comes down gets the sentence above, not a half-destroyed
    // table.
    std::unique_ptr<State> dying(&CurrentState());
    SetCurrentState(nullptr);
    dying.reset();
}

} // namespace platform
