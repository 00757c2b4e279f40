#include "checks/ResponseSearch.h"

#include "checks/ResponseLimit.h"

namespace {

qsizetype& ceilingForTests()
{
    static qsizetype bytes = 0;
    return bytes;
}

bool isContinuationByte(char byte)
{
    return (static_cast<uchar>(byte) & 0xC0) == 0x80;
}

} // namespace

ResponseSearch::ResponseSearch(const QString& searchText, bool regularExpression)
    : m_regularExpression(regularExpression)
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
    if (m_outcome != Outcome::NotFound)
        return m_outcome;
    m_searched = true;
    if (m_regularExpression && !m_pattern.isValid()) {
        m_outcome = Outcome::InvalidPattern;
        return m_outcome;
    }
    if (found(bytes)) {
        m_outcome = Outcome::Found;
        m_kept.clear();
        m_kept.squeeze();
    }
    return m_outcome;
}

ResponseSearch::Outcome ResponseSearch::outcome()
{
    if (!m_searched)
        feed({});
    return m_outcome;
}

bool ResponseSearch::found(QByteArrayView bytes)
{
    if (!m_regularExpression) {
        QByteArray text = m_kept;
        text.append(bytes);
        if (text.contains(m_plainText))
            return true;
        // A later match can begin at most this far back.
        m_kept = text.right(qMax<qsizetype>(0, m_plainText.size() - 1));
        return false;
    }
    m_kept.append(bytes);
    // Bytes that are not UTF-8 become replacement characters and match nothing typed.
    if (m_pattern.match(QString::fromUtf8(m_kept)).hasMatch())
        return true;
    if (m_kept.size() > windowCeiling()) {
        // Keep the newer half, starting on a whole character.
        qsizetype from = m_kept.size() - windowCeiling() / 2;
        while (from < m_kept.size() && isContinuationByte(m_kept.at(from)))
            ++from;
        m_kept.remove(0, from);
    }
    return false;
}
