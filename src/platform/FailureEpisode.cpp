/*
 * Counts a run of failures, flagging the first, and stops short of overflow.
 */
#include "platform/FailureEpisode.h"

#include <limits>

bool FailureEpisode::fail()
{
    if (m_count < std::numeric_limits<int>::max())
        ++m_count;
    return m_count == 1;
}

int FailureEpisode::recover()
{
    const int count = m_count;
    m_count = 0;
    return count;
}
