// No exception leaves a slot, an event handler or a command: a failure is
// reported with FormErrorMessage and the program goes on.
#pragma once

#include "model/messages.h"

#include <exception>

namespace vestora {
class Session;
}

namespace vestora::widgets {

template <typename Work>
void Guarded(Session& session, Work&& work) {
    try {
        work();
    } catch (const std::exception& error) {
        FormErrorMessage(session, error);
    }
}

}  // namespace vestora::widgets
