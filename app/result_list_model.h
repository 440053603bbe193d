// The Qt model through which the list view (超级列表框1) shows a ResultList. It holds no rows of
// its own: data() reads the store on demand. It learns of changes in coalesced batches: the store's
// change notification arms a timer, and each flush tells the view about everything since the
// last one in a single step.
#pragma once

#include <QAbstractTableModel>
#include <QTimer>
#include <chrono>
#include <memory>
#include <vector>

#include "harvest/result_list.h"

namespace qm {

class ResultListModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    // How long changes gather before the view hears of them.
    static constexpr std::chrono::milliseconds kFlushDelay{120};

    // Create on the window's thread; the list must outlive the model.
    explicit ResultListModel(ResultList& list, QObject* parent = nullptr);
    ~ResultListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Brings the model up to the store now: one row insertion when rows were only appended since
    // the last flush, a model reset otherwise.
    void Flush();

  private:
    struct Relay;
    static constexpr int kBlockRows = 256;

    // The row's text, from the block; reads the block around it when it is not there.
    const Text& CachedRow(int row) const;

    ResultList& list_;
    std::shared_ptr<Relay> relay_;  // shared with the store's listener, which may outlive us
    QTimer timer_;
    int shownRows_ = 0;
    mutable std::vector<Text> block_;  // rows [blockFirst_, blockFirst_ + block_.size())
    mutable int blockFirst_ = 0;
};

}  // namespace qm
