/*
 * Holds the resource list as a flat table and turns each refreshed list into the smallest set of
 * change signals it can. An update first tries an in-place comparison, then a patch that removes
 * and inserts runs of rows, and falls back to a full reset. The patch depends on a map from tag to
 * row position, which is kept in step with the rows and left empty when tags repeat. Lookups by
 * tag go through that same map.
 */
#include "ui/main/ResourceListModel.h"

#include "rules/Palette.h"
#include "texts/Texts.h"

#include <QBrush>

#include <algorithm>
#include <optional>

namespace {

const QColor kEvenRow = Palette::evenRow;
const QColor kOddRow = Palette::white;

// The tags of `rows` in order, or nothing when a tag occurs twice.
std::optional<QHash<QString, int>> indexOf(const QList<ResourceListRow>& rows)
{
    QHash<QString, int> index;
    index.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        if (index.contains(rows.at(i).idTag))
            return std::nullopt;
        index.insert(rows.at(i).idTag, i);
    }
    return index;
}

} // namespace

int ResourceListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells have no children in a table.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ResourceListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ResourceListRow::kColumns;
}

QVariant ResourceListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ResourceListRow& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.texts.at(index.column());
    case Qt::AccessibleTextRole:
        return ResourceListRows::spokenCell(row, index.column());
    case Qt::ForegroundRole:
        // An invalid colour gives an empty value, so the view uses its own text colour.
        if (index.column() == 0 && row.statusColour.isValid())
            return QBrush(row.statusColour);
        return {};
    case Qt::BackgroundRole:
        return QBrush(index.row() % 2 == 0 ? kEvenRow : kOddRow);
    case IDTagRole:
        return row.idTag;
    case CheckUnderWayRole:
        return index.column() == ResourceListRow::kColumns - 1 &&
               row.texts.at(index.column()) == SayProject::CheckRunning();
    default:
        return {};
    }
}

QVariant ResourceListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= m_headings.size())
        return {};
    return m_headings.at(section);
}

void ResourceListModel::setHeadings(const QStringList& headings)
{
    m_headings = headings;
    emit headerDataChanged(Qt::Horizontal, 0, ResourceListRow::kColumns - 1);
}

bool ResourceListModel::update(const QList<ResourceListRow>& rows)
{
    // The same rows in the same order, as after most refreshes: only the changed ones are told,
    // and the index stays as it is.
    const auto sameKey = [](const ResourceListRow& a, const ResourceListRow& b) {
        return a.idTag == b.idTag;
    };
    // After a list with repeated tags the index is empty, so the sizes differ and this shortcut is
    // skipped. The four-iterator form also compares the lengths.
    if (m_index.size() == m_rows.size() &&
        std::equal(rows.cbegin(), rows.cend(), m_rows.cbegin(), m_rows.cend(), sameKey)) {
        for (int i = 0; i < rows.size(); ++i) {
            if (m_rows.at(i) != rows.at(i)) {
                m_rows[i] = rows.at(i);
                emit dataChanged(index(i, 0), index(i, ResourceListRow::kColumns - 1));
            }
        }
        return false;
    }
    const auto newIndex = indexOf(rows);
    // The rows both lists hold must keep their order, else nothing is gained by patching.
    bool sameOrder = newIndex.has_value() && m_index.size() == m_rows.size();
    if (sameOrder) {
        // Kept rows must have rising positions in the new list. With old A B C and new C A, A
        // gives 1, B is skipped as gone, and C gives 0, which is below 1, so the model resets.
        int last = -1;
        for (const ResourceListRow& row : std::as_const(m_rows)) {
            const int at = newIndex->value(row.idTag, -1);
            if (at < 0)
                continue;
            if (at < last) {
                sameOrder = false;
                break;
            }
            last = at;
        }
    }
    if (!sameOrder) {
        beginResetModel();
        m_rows = rows;
        // With repeated tags the index is emptied: rowOf then answers -1 for every tag, and the
        // next update resets again.
        m_index = newIndex.value_or(QHash<QString, int>());
        endResetModel();
        return true;
    }

    // Rows that went, in runs from the end so the indexes before them stay valid.
    for (int i = static_cast<int>(m_rows.size()) - 1; i >= 0;) {
        if (newIndex->contains(m_rows.at(i).idTag)) {
            --i;
            continue;
        }
        // Widens the run downwards: old A B C D and new A D remove rows 1 to 2 in one signal, then
        // go on at row 0.
        int first = i;
        while (first > 0 && !newIndex->contains(m_rows.at(first - 1).idTag))
            --first;
        beginRemoveRows({}, first, i);
        m_rows.remove(first, i - first + 1);
        endRemoveRows();
        i = first - 1;
    }
    // Now every remaining row is in the new list, in its order: walk both together.
    for (int i = 0; i < rows.size(); ++i) {
        if (i < m_rows.size() && m_rows.at(i).idTag == rows.at(i).idTag) {
            if (m_rows.at(i) != rows.at(i)) {
                m_rows[i] = rows.at(i);
                emit dataChanged(index(i, 0), index(i, ResourceListRow::kColumns - 1));
            }
            continue;
        }
        // Every row up to the next kept one is new.
        const int last = i < m_rows.size() ? newIndex->value(m_rows.at(i).idTag) - 1
                                           : static_cast<int>(rows.size()) - 1;
        beginInsertRows({}, i, last);
        m_rows.insert(i, last - i + 1, ResourceListRow());
        // Filled before endInsertRows, so views told of the new rows find their texts in place.
        for (int at = i; at <= last; ++at)
            m_rows[at] = rows.at(at);
        endInsertRows();
        i = last;
    }
    m_index = *newIndex;
    return false;
}

void ResourceListModel::markCheckStarted(const QString& idTag)
{
    const int at = rowOf(idTag);
    if (at < 0)
        return;
    const int column = ResourceListRow::kColumns - 1;
    // The row now differs from a refreshed one with another text, so the next update replaces it.
    m_rows[at].texts[column] = SayProject::CheckRunning();
    emit dataChanged(index(at, column), index(at, column));
}
