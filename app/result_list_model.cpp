#include "app/result_list_model.h"

#include <algorithm>
#include <mutex>

#include "app/qt_text.h"

namespace qm {

// The listener runs on whichever thread changed the list. It reaches the model only through
// this relay, which the model's destructor cuts under the same lock.
struct ResultListModel::Relay {
    std::mutex mutex;
    ResultListModel* model = nullptr;
};

ResultListModel::ResultListModel(ResultList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list), relay_(std::make_shared<Relay>()) {
    relay_->model = this;
    timer_.setSingleShot(true);
    timer_.setInterval(kFlushDelay);
    connect(&timer_, &QTimer::timeout, this, &ResultListModel::Flush);

    list_.SetChangeListener([relay = relay_] {
        std::lock_guard lock(relay->mutex);
        if (!relay->model) return;
        ResultListModel* model = relay->model;
        QMetaObject::invokeMethod(
            model,
            [model] {
                if (!model->timer_.isActive()) model->timer_.start();
            },
            Qt::QueuedConnection);
    });
    shownRows_ = list_.TakeChanges().rowCount;
}

ResultListModel::~ResultListModel() {
    {
        std::lock_guard lock(relay_->mutex);
        relay_->model = nullptr;
    }
    list_.SetChangeListener({});
}

int ResultListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shownRows_;
}

int ResultListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 1;
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    return TextToQString(CachedRow(index.row()));
}

const Text& ResultListModel::CachedRow(int row) const {
    if (row < blockFirst_ || row >= blockFirst_ + static_cast<int>(block_.size())) {
        blockFirst_ = std::max(0, row - kBlockRows / 4);
        const int count = std::min(kBlockRows, shownRows_ - blockFirst_);
        block_.clear();
        // The copy is one lock hold, so the generation only has to hold from the moment it is
        // read: a copy fails only when a row the removal watches changed in between; then the
        // next flush resets the view anyway, and one row is enough.
        if (!list_.CopyRows(list_.Generation(), blockFirst_, count, block_)) {
            blockFirst_ = row;
            block_.push_back(list_.RowText(row));
        }
    }
    static const Text kNoRow;
    const auto k = static_cast<std::size_t>(row - blockFirst_);
    return k < block_.size() ? block_[k] : kNoRow;
}

QVariant ResultListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section != 0) return {};
    if (role == Qt::DisplayRole) return QStringLiteral("邮箱QQ");
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags ResultListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void ResultListModel::Flush() {
    timer_.stop();
    const ResultList::Changes changes = list_.TakeChanges();
    if (changes.onlyAppends && changes.rowCount >= shownRows_) {
        if (changes.rowCount == shownRows_) return;
        beginInsertRows({}, shownRows_, changes.rowCount - 1);
        shownRows_ = changes.rowCount;
        endInsertRows();
    } else {
        beginResetModel();
        block_.clear();
        shownRows_ = changes.rowCount;
        endResetModel();
    }
}

}  // namespace qm
