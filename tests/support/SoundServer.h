#pragma once

#include "support/ServerProcess.h"

// A sound server of the test's own: pulseaudio with a null sink, in a private runtime folder.
// Nothing is heard, but players and speech go through their states as they would aloud. The
// server is announced to this process, so start() must come before the first sound or sentence.
class SoundServer
{
public:
    static bool isInstalled();
    bool start();
    void stop() { m_server.stop(); }

    // Points this process at a server that does not exist: no audio device, and on a desktop
    // nothing is played aloud. Also before the first sound.
    static void useNone();

private:
    ServerProcess m_server;
};
