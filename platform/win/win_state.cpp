/*
 * Defines constructor and destructor where QTimer is complete, as its unique_ptr needs.
 */
#include "platform/win/win_state.h"

#include <QTimer>

win::State::State() = default;
win::State::~State() = default;
