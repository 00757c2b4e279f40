#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QRegularExpression>
#include <QString>

// Looks for the expected text in what a server answers, as it arrives piece by piece, as
// plain text (case-sensitive, byte for byte in UTF-8) or as a regular expression. Nothing
// is kept whole: a plain text keeps only the last bytes of what came, one fewer than the text
// is long, so that a text cut between two pieces is still found; a regular expression is
// searched over a window of the latest bytes that drops its older half once it passes the
// ceiling, so a match longer than half the ceiling may go unseen.
class ResponseSearch
{
public:
    enum class Outcome { Found, NotFound, InvalidPattern };

    ResponseSearch(const QString& searchText, bool regularExpression);

    // Searches the new bytes together with what is kept of those before; Found and
    // InvalidPattern stay the outcome from then on.
    Outcome feed(QByteArrayView bytes);
    // The outcome over everything fed; with nothing fed at all, over the empty answer.
    Outcome outcome();

    // Bytes held for matches that may still end in a later piece.
    qsizetype keptBytes() const { return m_kept.size(); }

    // Bytes of a regular expression's window (ResponseLimit::KeptBytesCeiling); tests set a
    // small one to see the window move without streaming megabytes. 0 restores the default.
    static qsizetype windowCeiling();
    static void setWindowCeilingForTests(qsizetype bytes);

private:
    // Searches the new bytes with the kept ones and keeps what a later match may need.
    bool found(QByteArrayView bytes);

    bool m_regularExpression;
    QByteArray m_plainText;
    QRegularExpression m_pattern;
    QByteArray m_kept;
    Outcome m_outcome = Outcome::NotFound;
    bool m_searched = false;
};
