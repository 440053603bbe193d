// ResultListModel: the view learns of appends in a few batched row insertions and of every other
// change by a reset; it reads rows from the store on demand, decoded from code page 936.
#include "app/result_list_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "test_application.h"

namespace qm {
namespace {

std::string RowName(int n) { return "user" + std::to_string(n) + "@example.com"; }

class ResultListModelTest : public testing::Test {
  protected:
    // QTest::qWaitFor handles events while it waits, so the application is set up before a test
    // builds a model.
    void SetUp() override { testing_support::TestApplication(); }

    // Polls the model's own count, not the store's, and handles events on this thread meanwhile,
    // so updates queued for the model can run. False after ten seconds without a match.
    bool WaitForRows(const ResultListModel& model, int rows) {
        return QTest::qWaitFor([&] { return model.rowCount() == rows; }, 10000);
    }

    // Belongs to the fixture, so it outlives the models that the tests build over it in their
    // bodies.
    ResultList list;
};

TEST_F(ResultListModelTest, RowsAppendedByAJobArriveInFewContiguousInsertions) {
    constexpr int kRows = 20000;
    // QAbstractItemModelTester reports each broken model rule as a warning of this category.
    testing_support::WarningRecorder warnings("qt.modeltest");
    ResultListModel model(list);
    QAbstractItemModelTester tester(&model,
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    int insertions = 0;
    int resets = 0;
    // The row the next insertion must start at: after one covering rows 0 to 99 it is 100. A
    // single gap or overlap leaves contiguous false for good.
    int expectedFirst = 0;
    bool contiguous = true;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) {
                         ++insertions;
                         contiguous = contiguous && first == expectedFirst;
                         expectedFirst = last + 1;
                     });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });

    std::thread job([this] {
        for (int n = 0; n < kRows; ++n) {
            list.AppendRow(RowName(n));
            // Pauses after rows 4000, 8000 and so on up to 20000, five times 60 ms, so the appends
            // are spread over at least 300 ms while this thread handles events.
            if (n % 4000 == 3999) std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
    });
    // The result is kept and checked only after the join: a failing ASSERT returns at once, and
    // destroying a thread still joinable would end the program.
    const bool arrived = WaitForRows(model, kRows);
    job.join();
    ASSERT_TRUE(arrived) << model.rowCount();

    EXPECT_GE(insertions, 1);
    // For 20000 rows this means an average of at least 400 rows an insertion.
    EXPECT_LE(insertions, 50);  // batches, not one signal per row
    EXPECT_TRUE(contiguous);
    EXPECT_EQ(resets, 0);
    // Samples 21 rows, 0 to 19940, rather than decoding all of them.
    for (int n = 0; n < kRows; n += 997) {
        EXPECT_EQ(model.index(n, 0).data().toString().toStdString(), RowName(n));
    }
    EXPECT_EQ(warnings.Messages(), std::vector<std::string>());
}

TEST_F(ResultListModelTest, ChangesOtherThanAppendsResetTheModel) {
    for (const char* row : {"A", "B", "C"}) list.AppendRow(row);
    ResultListModel model(list);
    QAbstractItemModelTester tester(&model,
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    ASSERT_EQ(model.rowCount(), 3);

    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("A"));
    list.DeleteRow(0);
    // Until the flush the view sees the rows it was told of, all of them.
    EXPECT_EQ(model.index(2, 0).data().toString(), QStringLiteral("C"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return resets.count() == 1; }, 5000));
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("B"));

    // Row 1 is the former "C", since deleting "A" moved the others up by one.
    list.SetRowText(1, 0, "changed");
    ASSERT_TRUE(QTest::qWaitFor([&] { return resets.count() == 2; }, 5000));
    EXPECT_EQ(model.index(1, 0).data().toString(), QStringLiteral("changed"));

    // No events are handled between these two calls, so the third reset has to show both: the old
    // rows gone and the new one in place.
    list.DeleteAllRows();
    list.AppendRow("again");
    ASSERT_TRUE(QTest::qWaitFor([&] { return resets.count() == 3; }, 5000));
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("again"));
}

TEST_F(ResultListModelTest, ShowsCodePage936RowsAsTheyRead) {
    // The hex escape ends at the @, which is no hex digit, so the literal needs no split there.
    list.AppendRow("\xD3\xCA\xCF\xE4@qq.com");  // 邮箱@qq.com
    list.AppendRow("");
    list.AppendRow(std::string(600, 'x'));
    ResultListModel model(list);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 1);
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("邮箱@qq.com"));
    // QString compares null and empty as equal, so this accepts either.
    EXPECT_EQ(model.index(1, 0).data().toString(), QString());
    EXPECT_EQ(model.index(2, 0).data().toString(), QString(600, QLatin1Char('x')));
    EXPECT_FALSE(model.index(0, 0).data(Qt::EditRole).isValid());
    // Row 3 is one past the last of the three.
    EXPECT_FALSE(model.index(3, 0).isValid());
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("邮箱QQ"));
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
}

TEST_F(ResultListModelTest, ModelMayGoWhileAJobKeepsAppending) {
    std::atomic<bool> stop{false};
    std::atomic<int> appended{0};
    std::thread job([&] {
        while (!stop) {
            list.AppendRow("row");
            ++appended;
        }
    });
    {
        // The inner block destroys the model while the job is still appending, but only after the
        // model has shown at least one row.
        ResultListModel model(list);
        EXPECT_TRUE(QTest::qWaitFor([&] { return model.rowCount() > 0; }, 5000));
    }
    // Read after the model is gone, so the wait below sees over 1000 further appends made without
    // it.
    const int before = appended;
    ASSERT_TRUE(QTest::qWaitFor([&] { return appended > before + 1000; }, 5000));
    QCoreApplication::processEvents();  // calls queued for the model must not run
    stop = true;
    job.join();
    // Exact only after the join: the job counts a row after appending it, so until then the store
    // may be one ahead.
    EXPECT_EQ(list.RowCount(), appended.load());
}

}  // namespace
}  // namespace qm
