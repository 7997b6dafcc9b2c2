// A stop asked for from outside (vestora-cli's stop signals, noted by
// RequestInterrupt) ends a long walk at its next step instead of at its end.
// The program never asks for one, so there the look is one relaxed load.
#pragma once

#include "storage/file_layer.h"

#include <exception>

namespace vestora {

// Thrown by StopPoint; never a CalcError, so that no window or command takes
// it for a failure of the figures and shows a message.
class StopRequested : public std::exception {
public:
    const char* what() const noexcept override { return "stopped on request"; }
};

inline void StopPoint() {
    if (InterruptRequested()) [[unlikely]]
        throw StopRequested();
}

}  // namespace vestora
