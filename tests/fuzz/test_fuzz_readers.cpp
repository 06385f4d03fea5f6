// Every reader of the server's answers fed with mutated answers: each ends in its record or in
// its own read failure, never in a crash, a hang or another exception. The inputs come from the
// stand-in's answers (tests/fuzz/seeds) and one fixed run seed, so a failure is made again
// from what it prints. TOLVU_FUZZ_ITERATIONS sets the inputs per reader (the long runs of
// scripts/bench), TOLVU_FUZZ_SEED another run seed; TOLVU_FUZZ_READER with TOLVU_FUZZ_INPUT
// (Base64) replays one input.

#include "tests/fuzz/fuzz_readers.h"
#include "tests/fuzz/fuzz_report.h"
#include "tests/fuzz/mutator.h"

#include <QTest>

using namespace tolvu::fuzz;

namespace {

constexpr std::uint64_t kRunSeed = 0x70C0FFEE2026ull;
constexpr int kIterations = 400;

std::uint64_t runSeed() {
    bool ok = false;
    const qulonglong seed = qEnvironmentVariable("TOLVU_FUZZ_SEED").toULongLong(&ok, 0);
    return ok ? seed : kRunSeed;
}

int iterations() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("TOLVU_FUZZ_ITERATIONS", &ok);
    return ok && n > 0 ? n : kIterations;
}

struct Corpus {
    QList<std::pair<QString, QByteArray>> files;
    QList<QByteArray> answers;  // every file's text: the pieces spliced in
    QList<QByteArray> texts;    // every text member of them

    static const Corpus &get() {
        static const Corpus corpus = [] {
            Corpus c;
            c.files = seedFiles(QStringLiteral(TOLVU_SOURCE_DIR "/tests/fuzz/seeds"));
            for (const auto &file : c.files) c.answers.append(file.second);
            c.texts = textMembers(c.answers);
            return c;
        }();
        return corpus;
    }

    QList<QByteArray> seedsOf(const Reader &r) const {
        if (r.readsTexts && r.seeds.isEmpty()) return texts;
        QList<QByteArray> out;
        for (const auto &file : files)
            if (r.seeds.contains(file.first)) out.append(file.second);
        return r.readsTexts ? textMembers(out) : out;
    }
};

void addReaderRows() {
    QTest::addColumn<QString>("reader");
    for (const Reader &r : readers()) QTest::newRow(r.name) << QString::fromLatin1(r.name);
}

}  // namespace

class TestFuzzReaders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { watchInputs(30); }

    void seedsRead_data() { addReaderRows(); }
    void seedsRead();
    void mutatedAnswers_data() { addReaderRows(); }
    void mutatedAnswers();
    void replay();
};

// The stand-in's own answers read, so the mutations start from answers that reach each
// reader's every member (a reader of texts: some of the answers' texts are what it reads).
void TestFuzzReaders::seedsRead() {
    QFETCH(QString, reader);
    const Reader &r = *tolvu::fuzz::reader(reader);
    const QList<QByteArray> seeds = Corpus::get().seedsOf(r);
    QVERIFY2(!seeds.isEmpty(), "no seed answer: run tests/fuzz/capture-seeds");
    int read = 0;
    for (const QByteArray &seed : seeds) {
        setCurrentInput(r.name, 0, seed);
        const Outcome outcome = readOnce(r, seed);
        QVERIFY2(outcome.misread.isEmpty(), qPrintable(outcome.misread + describeInput(r.name, 0, seed)));
        if (outcome.read) ++read;
        else if (!r.readsTexts) QFAIL(qPrintable(QStringLiteral("a seed answer does not read") + describeInput(r.name, 0, seed)));
    }
    clearCurrentInput();
    QVERIFY(read > 0);
}

// Mutated answers end as records or as the reader's own failures; both come out, so the
// mutations neither all break the text at once nor all leave it as it was.
void TestFuzzReaders::mutatedAnswers() {
    QFETCH(QString, reader);
    const Reader &r = *tolvu::fuzz::reader(reader);
    const Corpus &corpus = Corpus::get();
    const QList<QByteArray> seeds = corpus.seedsOf(r);
    QVERIFY(!seeds.isEmpty());
    const QList<QByteArray> &pieces = r.readsTexts ? corpus.texts : corpus.answers;
    const std::uint64_t run = runSeed();
    const int n = iterations();
    int read = 0;
    int refused = 0;
    for (int i = 0; i < n; ++i) {
        const std::uint64_t seed = inputSeed(run, r.name, std::uint64_t(i));
        Random random(seed);
        const QByteArray input = mutate(seeds[qsizetype(random.below(std::size_t(seeds.size())))], pieces, random);
        setCurrentInput(r.name, seed, input);
        const Outcome outcome = readOnce(r, input);
        if (!outcome.misread.isEmpty()) {
            clearCurrentInput();
            QFAIL(qPrintable(outcome.misread + QString::fromUtf8(describeInput(r.name, seed, input))));
        }
        ++(outcome.read ? read : refused);
    }
    clearCurrentInput();
    QVERIFY2(read > 0 && refused > 0, qPrintable(QStringLiteral("%1 read, %2 refused").arg(read).arg(refused)));
}

// One input given in the environment, as a failure printed it.
void TestFuzzReaders::replay() {
    const QString name = qEnvironmentVariable("TOLVU_FUZZ_READER");
    const QByteArray input = QByteArray::fromBase64(qgetenv("TOLVU_FUZZ_INPUT"));
    if (name.isEmpty()) QSKIP("no input to replay");
    const Reader *r = reader(name);
    QVERIFY2(r, "no such reader");
    setCurrentInput(r->name, 0, input);
    const Outcome outcome = readOnce(*r, input);
    clearCurrentInput();
    QVERIFY2(outcome.misread.isEmpty(), qPrintable(outcome.misread));
}

QTEST_MAIN(TestFuzzReaders)
#include "test_fuzz_readers.moc"
