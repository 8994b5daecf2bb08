// Message-box and yield handlers installed for one test, or one part of it:
// the handler replaced is put back when the guard goes, so no handler outlives
// the test object it points into.
#pragma once

#include "platform/base/messages.h"

#include <utility>

template <typename Handler, Handler (*Install)(Handler)>
class ScopedHandler {
public:
    explicit ScopedHandler(Handler handler) : previous_(Install(std::move(handler))) {}
    ~ScopedHandler() { Install(std::move(previous_)); }
    ScopedHandler(const ScopedHandler&) = delete;
    ScopedHandler& operator=(const ScopedHandler&) = delete;

private:
    Handler previous_;
};

using ScopedMessageBoxHandler = ScopedHandler<MessageBoxHandler, SetMessageBoxHandler>;
using ScopedPeekMessageHandler = ScopedHandler<PeekMessageHandler, SetPeekMessageHandler>;
