#include "checks/ResponseSearch.h"

#include "checks/ResponseLimit.h"

namespace {

// What a moving window keeps of the bytes before it, for "^", "\b" and lookbehinds.
constexpr qsizetype kContextBytes = 1024;

qsizetype& ceilingForTests()
{
    static qsizetype bytes = 0;
    return bytes;
}

bool isContinuationByte(char byte)
{
    return (static_cast<uchar>(byte) & 0xC0) == 0x80;
}

// The first position at or after `at` where a character begins.
qsizetype characterStart(const QByteArray& bytes, qsizetype at)
{
    while (at < bytes.size() && isContinuationByte(bytes.at(at)))
        ++at;
    return at;
}

} // namespace

ResponseSearch::ResponseSearch(const QString& searchText, bool regularExpression, Judging judging)
    : m_regularExpression(regularExpression), m_judging(judging)
{
    if (regularExpression)
        m_pattern.setPattern(searchText);
    else
        m_plainText = searchText.toUtf8();
}

qsizetype ResponseSearch::windowCeiling()
{
    return ceilingForTests() > 0 ? ceilingForTests() : ResponseLimit::KeptBytesCeiling;
}

void ResponseSearch::setWindowCeilingForTests(qsizetype bytes)
{
    ceilingForTests() = bytes;
}

ResponseSearch::Outcome ResponseSearch::feed(QByteArrayView bytes)
{
    if (m_decided)
        return m_outcome;
    m_fed = true;
    if (m_regularExpression && !m_pattern.isValid())
        return decide(Outcome::InvalidPattern);
    if (!m_regularExpression) {
        if (plainTextFound(bytes))
            decide(Outcome::Found);
    } else if (m_judging == Judging::AsItArrives) {
        if (windowFound(bytes))
            decide(Outcome::Found);
    } else {
        keepFromStart(bytes);
    }
    return m_outcome;
}

ResponseSearch::Outcome ResponseSearch::outcome()
{
    if (!m_fed)
        feed({});
    if (!m_decided && m_regularExpression && m_judging == Judging::WholeAnswer)
        judgeKept();
    return m_outcome;
}

ResponseSearch::Outcome ResponseSearch::decide(Outcome outcome)
{
    m_outcome = outcome;
    m_decided = true;
    m_kept.clear();
    m_kept.squeeze();
    m_context.clear();
    m_context.squeeze();
    return m_outcome;
}

bool ResponseSearch::plainTextFound(QByteArrayView bytes)
{
    QByteArray text = m_kept;
    text.append(bytes);
    if (text.contains(m_plainText))
        return true;
    // A later match can begin at most this far back.
    m_kept = text.right(qMax<qsizetype>(0, m_plainText.size() - 1));
    return false;
}

bool ResponseSearch::windowFound(QByteArrayView bytes)
{
    m_kept.append(bytes);
    // Bytes that are not UTF-8 become replacement characters and match nothing typed. The
    // search begins after the context, which only lets the pattern look back.
    const QString context = QString::fromUtf8(m_context);
    if (m_pattern.match(context + QString::fromUtf8(m_kept), context.size()).hasMatch())
        return true;
    if (m_kept.size() > windowCeiling()) {
        // Keep the newer half, starting on a whole character, and the last of the rest.
        const qsizetype from = characterStart(m_kept, m_kept.size() - windowCeiling() / 2);
        const qsizetype contextFrom = characterStart(
            m_kept, qMax<qsizetype>(0, from - qMin(kContextBytes, windowCeiling() / 16)));
        m_context = m_kept.sliced(contextFrom, from - contextFrom);
        m_kept.remove(0, from);
    }
    return false;
}

void ResponseSearch::keepFromStart(QByteArrayView bytes)
{
    const qsizetype room = windowCeiling() - m_kept.size();
    if (bytes.size() <= room) {
        m_kept.append(bytes);
        return;
    }
    // The answer goes on past what may be kept: what is kept is judged, up to its last whole
    // character, and nothing that follows can change that.
    m_kept.append(bytes.first(room));
    char next = bytes.at(room);
    for (int back = 0; back < 4 && isContinuationByte(next) && !m_kept.isEmpty(); ++back) {
        next = m_kept.back();
        m_kept.chop(1);
    }
    judgeKept();
}

void ResponseSearch::judgeKept()
{
    // Bytes that are not UTF-8 become replacement characters and match nothing typed.
    const bool found = m_pattern.match(QString::fromUtf8(m_kept)).hasMatch();
    decide(found ? Outcome::Found : Outcome::NotFound);
}
