#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QRegularExpression>
#include <QString>

// Looks for the expected text in what a server answers, as it arrives piece by piece, as
// plain text (case-sensitive, byte for byte in UTF-8) or as a regular expression.
//
// A plain text is found or not whatever follows it: it is decided at its first match, and
// only the last bytes of what came are kept, one fewer than the text is long, so that a text
// cut between two pieces is still found.
//
// A regular expression may look past what it matches ("$", "\b", a lookahead), so when it is
// judged matters:
// - WholeAnswer judges the answer once, as one text, when outcome() is asked at its end. It
//   keeps the answer from its first byte up to windowCeiling(); a longer answer is judged on
//   those first bytes as if it ended there, as soon as they have come.
// - AsItArrives judges the answer so far at every piece, for an answer without an end of its
//   own; a match counts at once. It keeps a window of the latest bytes that drops its older
//   half once it passes the ceiling, so a match longer than half the ceiling may go unseen;
//   "^", "\b" and lookbehinds still see the last of what it let go (up to 1 KiB), so its
//   first byte is no start of the answer or of a line.
class ResponseSearch
{
public:
    enum class Outcome { Found, NotFound, InvalidPattern };
    enum class Judging { WholeAnswer, AsItArrives };

    ResponseSearch(const QString& searchText, bool regularExpression, Judging judging);

    // Takes the next piece. Returns the outcome so far: Found and InvalidPattern stay the
    // outcome from then on; a regular expression judged WholeAnswer is NotFound until judged.
    Outcome feed(QByteArrayView bytes);
    // The outcome over everything fed; with nothing fed at all, over the empty answer. For
    // WholeAnswer the answer ends here: what is fed afterwards changes nothing.
    Outcome outcome();

    // Bytes held for the verdict.
    qsizetype keptBytes() const { return m_kept.size() + m_context.size(); }

    // Bytes a regular expression keeps (ResponseLimit::KeptBytesCeiling); tests set a small
    // ceiling to see what happens past it without streaming megabytes. 0 restores the default.
    static qsizetype windowCeiling();
    static void setWindowCeilingForTests(qsizetype bytes);

private:
    Outcome decide(Outcome outcome);
    // Plain text: searches the new bytes with the kept ones, keeps what a later match needs.
    bool plainTextFound(QByteArrayView bytes);
    // AsItArrives: searches the window with the new bytes, then lets its older half go once
    // it has passed the ceiling.
    bool windowFound(QByteArrayView bytes);
    // WholeAnswer: keeps the new bytes up to the ceiling, and judges what is kept once the
    // ceiling has been passed.
    void keepFromStart(QByteArrayView bytes);
    void judgeKept();

    bool m_regularExpression;
    Judging m_judging;
    QByteArray m_plainText;
    QRegularExpression m_pattern;
    QByteArray m_kept;
    // AsItArrives: the last bytes before the window, which no match may begin in.
    QByteArray m_context;
    Outcome m_outcome = Outcome::NotFound;
    bool m_decided = false;
    bool m_fed = false;
};
