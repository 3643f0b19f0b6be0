/*
 * Tests how ClusterJob shares work among the ranks of a job and reports on it. sliceBlock gives
 * each rank one contiguous block of a slice range. nextOwnDataSet walks the data sets a rank owns.
 * The static summary and jobStatus reduce per-rank Counts to report lines and one status. Each
 * ClusterJob is built from a rank and a rank count, and the default one works as a job of a single
 * rank.
 */
#include "support/clusterjob.h"

#include <QTest>

// How the ranks of an MPI job share a series (data sets round-robin) or a slice range (one
// block each) without messages, and how rank 0 sums the job up.
class TestClusterShare : public QObject
{
    Q_OBJECT

private slots:
    void slicesAreCutIntoOneBlockPerRank_data();
    void slicesAreCutIntoOneBlockPerRank();
    void dataSetsAreDealtRoundRobin();
    void summaryNamesTheRanksThatFailed();
};

void TestClusterShare::slicesAreCutIntoOneBlockPerRank_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("ranks");
    QTest::addColumn<QString>("blocks"); // "from..to" per rank, "-" for none
    QTest::newRow("even") << 0 << 31 << 1 << 2 << "0..15 16..31";
    // Ten slices on three ranks come out as 3, 3 and 4, and the rank that ends the range takes the
    // extra slice.
    QTest::newRow("uneven, by three") << 0 << 9 << 1 << 3 << "0..2 3..5 6..9";
    // Step 5 from 8 to 23 gives the slices 8, 13, 18 and 23, two per rank, so a block's bounds are
    // slices and not every integer between them.
    QTest::newRow("stepped") << 8 << 23 << 5 << 2 << "8..13 18..23";
    QTest::newRow("downwards") << 20 << 11 << -1 << 2 << "20..16 15..11";
    QTest::newRow("step 0 counts as 1") << 3 << 6 << 0 << 2 << "3..4 5..6";
    QTest::newRow("step against the range: the first slice") << 5 << 9 << -1 << 2 << "- 5..5";
    // Two slices on four ranks land on ranks 1 and 3, so ranks with no work need not come last.
    QTest::newRow("more ranks than slices") << 7 << 8 << 1 << 4 << "- 7..7 - 8..8";
    QTest::newRow("one rank") << 0 << 99 << 1 << 1 << "0..99";
}

void TestClusterShare::slicesAreCutIntoOneBlockPerRank()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, step);
    QFETCH(int, ranks);
    QFETCH(QString, blocks);
    QStringList got;
    for (int r = 0; r < ranks; ++r) {
        ClusterJob::SliceBlock block;
        // sliceBlock returns false for a rank with nothing to do, and block is then not read.
        got << (ClusterJob(r, ranks).sliceBlock(from, to, step, block)
                    ? QStringLiteral("%1..%2").arg(block.from).arg(block.to)
                    : QStringLiteral("-"));
    }
    QCOMPARE(got.join(u' '), blocks);
}

void TestClusterShare::dataSetsAreDealtRoundRobin()
{
    // Seven sets on three ranks: each rank walks its own from any starting point.
    const QList<QList<int>> expected = {{0, 3, 6}, {1, 4}, {2, 5}};
    for (int r = 0; r < 3; ++r) {
        const ClusterJob job(r, 3);
        QList<int> walked;
        // Resuming at k + 1 finds the next set of this rank, and -1 ends the walk.
        for (int k = job.nextOwnDataSet(0, 7); k >= 0; k = job.nextOwnDataSet(k + 1, 7))
            walked << k;
        QCOMPARE(walked, expected.at(r));
    }
    // Set 2 belongs to rank 2, so rank 1 skips ahead to 4.
    QCOMPARE(ClusterJob(1, 3).nextOwnDataSet(2, 7), 4);
    QCOMPARE(ClusterJob(2, 3).nextOwnDataSet(6, 7), -1);
    QCOMPARE(ClusterJob(3, 4).nextOwnDataSet(0, 3), -1); // more ranks than sets
    QCOMPARE(ClusterJob().nextOwnDataSet(5, 7), 5); // alone, every set is its own
}

void TestClusterShare::summaryNamesTheRanksThatFailed()
{
    const QList<ClusterJob::Counts> well = {{0, 16, 16, 0, 0, 0}, {0, 16, 16, 0, 0, 0}};
    QCOMPARE(ClusterJob::summary(well),
             QStringList{"zorvik: job of 2 ranks: 32 slices computed, 32 saved"});
    QCOMPARE(ClusterJob::jobStatus(well), 0);
    const QList<ClusterJob::Counts> ill = {
        {0, 16, 16, 0, 0, 0}, {2, 8, 8, 1, 0, 0}, {1, 0, 0, 0, 0, 0}};
    QCOMPARE(ClusterJob::summary(ill),
             (QStringList{"zorvik: job of 3 ranks: 24 slices computed, 24 saved",
                          "zorvik: rank 1 (8 computed, 8 saved): 1 file(s) refused",
                          "zorvik: rank 2 (0 computed, 0 saved): ended with status 1"}));
    // With first fields 2 and 1 among the failing ranks, the job status comes out 2.
    QCOMPARE(ClusterJob::jobStatus(ill), 2);
}

QTEST_MAIN(TestClusterShare)
#include "tst_clustershare.moc"
