/*
 * Carries a signal from the handler, where hardly any call is allowed, to the event loop, where
 * the action can run freely. The handler writes one byte into a socket pair; a notifier on the
 * other end wakes the loop, which reads the byte and calls the action. Pair, hold count and
 * installed object are globals, since a signal handler gets no context of its own.
 */
#include "platform/QuitSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// [0] written by the handler, [1] read by the event loop.
std::array<int, 2> g_pipe = {-1, -1};
QuitSignals* g_installed = nullptr;
int g_holds = 0;
constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

extern "C" void onSignal(int signal)
{
    // Only async-signal-safe calls here: one write, errno kept for the interrupted code.
    const int saved = errno;
    const char number = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[0], &number, 1);
    errno = saved;
}

} // namespace

bool QuitSignals::install(Action action, QObject* parent)
{
    if (g_installed)
        return false;
    // Non-blocking on both ends: a full socket cannot stall the handler, and an empty one ends the
    // loop in readSignal().
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe.data()) != 0)
        return false;
    g_installed = new QuitSignals(std::move(action), parent);
    struct sigaction handler = {};
    handler.sa_handler = onSignal;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = SA_RESTART;
    // The handlers come last, when the pair they write to exists.
    for (int signal : kSignals)
        ::sigaction(signal, &handler, nullptr);
    return true;
}

QuitSignals::QuitSignals(Action action, QObject* parent)
    : QObject(parent), m_action(std::move(action)),
      m_notifier(new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this))
{
    // A Hold may be older than this object, as g_holds counts with nothing installed too.
    m_notifier->setEnabled(g_holds == 0);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readSignal);
}

QuitSignals::~QuitSignals()
{
    // Back to the default: a signal after this point ends the program as usual.
    for (int signal : kSignals)
        std::signal(signal, SIG_DFL);
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    // The -1 makes pending() answer false, and the cleared pointer lets install() run again.
    g_pipe = {-1, -1};
    g_installed = nullptr;
}

void QuitSignals::readSignal()
{
    char number = 0;
    // One byte is one signal: two that wait give two calls.
    while (::read(g_pipe[1], &number, 1) == 1) {
        if (m_action)
            m_action(number);
    }
}

QuitSignals::Hold::Hold()
{
    if (++g_holds == 1 && g_installed)
        g_installed->m_notifier->setEnabled(false);
}

QuitSignals::Hold::~Hold()
{
    // Holds nest: only the end of the last one enables the notifier, which then fires for a byte
    // still waiting.
    if (--g_holds == 0 && g_installed)
        g_installed->m_notifier->setEnabled(true);
}

bool QuitSignals::pending()
{
    const int read = g_pipe[1];
    if (read < 0)
        return false;
    pollfd waiting{read, POLLIN, 0};
    // A timeout of 0 returns at once, and the byte stays for readSignal().
    return ::poll(&waiting, 1, 0) == 1 && (waiting.revents & POLLIN) != 0;
}

void QuitSignals::takePending()
{
    // This reads even during a Hold, which disables only the notifier.
    if (g_installed)
        g_installed->readSignal();
}

QString QuitSignals::signalName(int signal)
{
    switch (signal) {
    case SIGTERM:
        return u"SIGTERM"_s;
    case SIGINT:
        return u"SIGINT"_s;
    case SIGHUP:
        return u"SIGHUP"_s;
    default:
        return u"signal "_s + QString::number(signal);
    }
}
