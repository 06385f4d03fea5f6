// One reader under libFuzzer, named by TOLVU_FUZZ_READER: a misread stops the run with the
// input, as a crash does. Half of the mutations are libFuzzer's own, half
// the mutation loop's, which splices the stand-in's answers in.

#include "tests/fuzz/fuzz_readers.h"
#include "tests/fuzz/mutator.h"

#include <QApplication>

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>

extern "C" size_t LLVMFuzzerMutate(std::uint8_t *data, size_t size, size_t maxSize);

namespace {

const tolvu::fuzz::Reader *target = nullptr;
QList<QByteArray> pieces;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    const QString name = qEnvironmentVariable("TOLVU_FUZZ_READER");
    if (name == u"list") {  // the readers' names, one a line, for the scripts that run them all
        for (const tolvu::fuzz::Reader &r : tolvu::fuzz::readers()) std::printf("%s\n", r.name);
        std::exit(0);
    }
    target = tolvu::fuzz::reader(name);
    if (!target) {
        std::fprintf(stderr, "TOLVU_FUZZ_READER names no reader; the readers:");
        for (const tolvu::fuzz::Reader &r : tolvu::fuzz::readers()) std::fprintf(stderr, " %s", r.name);
        std::fprintf(stderr, "\n");
        std::exit(2);
    }
    for (const auto &file : tolvu::fuzz::seedFiles(QStringLiteral(TOLVU_SOURCE_DIR "/tests/fuzz/seeds")))
        pieces.append(file.second);
    if (target->readsTexts) pieces = tolvu::fuzz::textMembers(pieces);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size) {
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const tolvu::fuzz::Outcome outcome = tolvu::fuzz::readOnce(*target, text);
    if (!outcome.misread.isEmpty()) {
        std::fprintf(stderr, "misread: %s\n", qPrintable(outcome.misread));
        std::abort();
    }
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(std::uint8_t *data, size_t size, size_t maxSize, unsigned int seed) {
    tolvu::fuzz::Random random(seed);
    if (random.chance(50)) return LLVMFuzzerMutate(data, size, maxSize);
    const QByteArray out = tolvu::fuzz::mutate(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)),
                                               pieces, random);
    const size_t n = std::min(size_t(out.size()), maxSize);
    std::memcpy(data, out.constData(), n);
    return n;
}
