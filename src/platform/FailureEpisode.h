#pragma once

// A failure that may repeat on every tick or every result: its callers log it once when it
// begins and once when it ends, with the number of times it happened, never each time.
class FailureEpisode
{
public:
    // Counts one failure; true when it begins an episode.
    bool fail();
    // Ends the episode: the number of failures it counted, 0 when none was running.
    int recover();
    bool isFailing() const { return m_count > 0; }

private:
    int m_count = 0;
};
