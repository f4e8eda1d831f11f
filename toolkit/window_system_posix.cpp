#include "toolkit/window_system.h"

namespace tk {

bool placeOuterRect(QWindow& /*window*/, const QRect& /*outer*/)
{
    return false;
}

bool enterIsMovement()
{
    return false;
}

} // namespace tk
