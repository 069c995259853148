#pragma once

// VEventPoint: one point of a pointer event as input handlers report it (the
// argument of a tap handler's tapped signal): the point's id and its
// position in the handler's item.

#include "vyr/core/vpoint.h"

class VEventPoint
{
public:
    VEventPoint() = default;
    VEventPoint(int id, const VPointF &position) : m_id(id), m_position(position) {}

    int id() const { return m_id; }
    VPointF position() const { return m_position; }

private:
    int m_id = -1;
    VPointF m_position;
};
