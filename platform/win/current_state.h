// Where the current platform state is kept. Only platform::Initialize and
// platform::Shutdown set it; everything else asks CurrentState().
#pragma once

namespace platform {

struct State;
void SetCurrentState(State* state);

} // namespace platform
