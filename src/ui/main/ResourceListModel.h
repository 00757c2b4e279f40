#pragma once

#include "rules/ResourceListRow.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>

// The rows of the main window's resource list, keyed by IDTag. A refresh changes only the
// rows that changed, came or went, so a view keeps its selection and scroll position; only a
// changed order resets the model.
class ResourceListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The row's IDTag, in every column.
    static constexpr int IDTagRole = Qt::UserRole + 1;
    // True in the last check's cell while it shows the check under way, not a result.
    static constexpr int CheckUnderWayRole = Qt::UserRole + 2;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    void setHeadings(const QStringList& headings);

    // Brings the rows to the given list. True when the model was reset (the order changed).
    bool update(const QList<ResourceListRow>& rows);
    // Shows "check running" in the last-check cell of the resource's row, if it is listed.
    void markCheckStarted(const QString& idTag);

    const ResourceListRow& row(int index) const { return m_rows.at(index); }
    // -1 when the resource is not listed.
    int rowOf(const QString& idTag) const { return m_index.value(idTag, -1); }

private:
    QList<ResourceListRow> m_rows;
    QHash<QString, int> m_index;
    QStringList m_headings;
};
