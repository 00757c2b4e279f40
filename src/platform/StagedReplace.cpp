#include "platform/StagedReplace.h"

#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

const QString kReplace = u"R "_s;
const QString kRemove = u"D "_s;

// Replaces the target in one step, whatever was there before.
bool replaceWith(const QString& staged, const QString& target)
{
    return std::rename(QFile::encodeName(staged).constData(),
                       QFile::encodeName(target).constData()) == 0;
}

// Applies the journal's lines; each one can be applied again after an interruption.
bool apply(const QDir& folder, const QStringList& lines)
{
    bool ok = true;
    for (const QString& line : lines) {
        const QString target = folder.filePath(line.mid(2));
        const QString staged = StagedReplace::stagedName(target);
        if (line.startsWith(kReplace)) {
            if (QFileInfo::exists(staged))
                ok = replaceWith(staged, target) && ok;
        } else if (line.startsWith(kRemove) && QFileInfo::exists(target)) {
            ok = QFile::remove(target) && ok;
        }
    }
    return ok;
}

} // namespace

StagedReplace::StagedReplace(const QString& journal) : m_journal(journal)
{
}

StagedReplace::~StagedReplace()
{
    if (!m_done)
        discard();
}

QString StagedReplace::stagedName(const QString& target)
{
    return target + u".new"_s;
}

bool StagedReplace::fail(const QString& message)
{
    if (m_error.isEmpty())
        m_error = message;
    return false;
}

bool StagedReplace::stageCopy(const QString& source, const QString& target)
{
    const QString relative = QFileInfo(m_journal).dir().relativeFilePath(target);
    m_targets.append(target);
    if (!QFileInfo::exists(source)) {
        m_lines.append(kRemove + relative);
        return true;
    }
    const QString staged = stagedName(target);
    if ((QFileInfo::exists(staged) && !QFile::remove(staged)) || !QFile::copy(source, staged))
        return fail(u"Cannot copy "_s + source + u" to "_s + staged);
    // A copy keeps its source's permissions, which may be those of an older release.
    PrivateFiles::makePrivate(staged);
    m_lines.append(kReplace + relative);
    return true;
}

bool StagedReplace::stageContents(const QByteArray& contents, const QString& target)
{
    m_targets.append(target);
    QSaveFile out(stagedName(target));
    if (!out.open(QIODevice::WriteOnly) || out.write(contents) != contents.size() || !out.commit())
        return fail(u"Cannot write "_s + stagedName(target));
    PrivateFiles::makePrivate(stagedName(target));
    m_lines.append(kReplace + QFileInfo(m_journal).dir().relativeFilePath(target));
    return true;
}

void StagedReplace::discard()
{
    for (const QString& target : m_targets)
        QFile::remove(stagedName(target));
}

bool StagedReplace::commit()
{
    m_done = true;
    for (const QString& target : m_targets) {
        const QFileInfo existing(target);
        if (existing.exists() && !existing.isFile())
            fail(u"Cannot replace "_s + target);
    }
    if (!m_error.isEmpty()) {
        discard();
        return false;
    }
    QSaveFile journal(m_journal);
    const QByteArray text = m_lines.join(QLatin1Char('\n')).toUtf8();
    if (!journal.open(QIODevice::WriteOnly) || journal.write(text) != text.size() ||
        !journal.commit()) {
        discard();
        return fail(u"Cannot write "_s + m_journal);
    }
    // From here on the journal finishes the replacing, whatever interrupts it.
    if (!apply(QFileInfo(m_journal).dir(), m_lines))
        return fail(u"Cannot replace the files named in "_s + m_journal);
    QFile::remove(m_journal);
    return true;
}

void StagedReplace::recover(const QString& journal, const QStringList& targets)
{
    QFile file(journal);
    if (!file.exists()) {
        for (const QString& target : targets)
            QFile::remove(stagedName(target));
        return;
    }
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QStringList lines =
        QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    file.close();
    if (apply(QFileInfo(journal).dir(), lines))
        QFile::remove(journal);
}
