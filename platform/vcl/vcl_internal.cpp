#include "platform/vcl/vcl_internal.h"

#include <cstdio>

namespace {

// A plain pointer, constant-initialised: the program's application object is
// made before main() and installs itself here then.
vcl::EscapedExceptionHandler escapedHandler = nullptr;

void Escaped(const std::exception& e)
{
    if (escapedHandler)
        escapedHandler(e);
    else
        std::fprintf(stderr, "%s\n", e.what());
}

} // namespace

void vcl::SetEscapedExceptionHandler(EscapedExceptionHandler handler)
{
    escapedHandler = handler;
}

void vcl::RunGuarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        Escaped(e);
    } catch (...) {
        Escaped(Exception("Unknown exception"));
    }
}
