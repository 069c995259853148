#pragma once

// VModelIndex: the place of one item in an item model: row, column and the
// model. An index is valid when its row and column are not negative and it
// has a model. The models here are flat (lists and tables): every index's
// parent is the invalid index. A plain value; it does not keep the model
// alive and is not updated when the model changes.

class VAbstractItemModel;
class VDebug;

class VModelIndex
{
public:
    constexpr VModelIndex() noexcept = default;

    constexpr int row() const noexcept { return m_row; }
    constexpr int column() const noexcept { return m_column; }
    constexpr const VAbstractItemModel *model() const noexcept { return m_model; }
    constexpr bool isValid() const noexcept { return m_row >= 0 && m_column >= 0 && m_model; }
    constexpr VModelIndex parent() const noexcept { return VModelIndex(); }

    friend constexpr bool operator==(const VModelIndex &, const VModelIndex &) noexcept = default;

private:
    friend class VAbstractItemModel;
    constexpr VModelIndex(int row, int column, const VAbstractItemModel *model) noexcept
        : m_row(row), m_column(column), m_model(model)
    {}

    int m_row = -1;
    int m_column = -1;
    const VAbstractItemModel *m_model = nullptr;
};

// "VModelIndex(1,0)" or "VModelIndex(invalid)".
VDebug operator<<(VDebug debug, const VModelIndex &index);
