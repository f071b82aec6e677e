// Time from starting the program to its painted login dialog (not a test; run
// as root, it makes a private network namespace of its own for the programs
// it starts):
//   build/tests/shell/bench_startup [runs] [another startup_program ...]
// Each round starts this build's program (startup_program: the program's own
// entry, offscreen, on a fixture database), a minimal Qt dialog
// (startup_reference) and any other builds' startup_program given, one after
// the other, so that all share the machine's load. Prints the median, the
// fastest and the slowest start of each in milliseconds.

#include "support/DatabaseFixture.h"
#include "support/PrivateNetwork.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Candidate
{
    QString name;
    QString program;
    QStringList arguments;
    std::vector<double> ms;
};

// Milliseconds from the start of the process to its "shown" line; negative
// when it failed. The program is left to end by itself, untimed.
double timeOneStart(const Candidate &candidate)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    // Their debug output would bury the figures; it is shown when a start fails.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(candidate.program, candidate.arguments);
    QByteArray output;
    double ms = -1;
    while (process.waitForReadyRead(30000)) {
        output += process.readAllStandardOutput();
        if (output.contains("shown\n")) {
            ms = timer.nsecsElapsed() / 1e6;
            break;
        }
    }
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        ms = -1;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        ms = -1;
    if (ms < 0)
        std::fprintf(stderr, "%s did not show its dialog:\n%s\n", qPrintable(candidate.program),
                     process.readAllStandardError().constData());
    return ms;
}

void report(const Candidate &candidate)
{
    std::vector<double> ms = candidate.ms;
    std::sort(ms.begin(), ms.end());
    std::printf("%-46s median %7.1f ms   fastest %7.1f   slowest %7.1f\n",
                qPrintable(candidate.name), ms[ms.size() / 2], ms.front(), ms.back());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString why;
    if (!PrivateNetwork::enter(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;

    QTemporaryDir directory;
    if (!QFile::copy(QStringLiteral(OVEXA_SOURCE_DIR "/data/Ovexa.xml"),
                     directory.filePath(QStringLiteral("Ovexa.xml")))) {
        std::fprintf(stderr, "could not copy the string table\n");
        return 1;
    }
    const QString error = DatabaseFixture::runBuilder(
        directory.filePath(QStringLiteral("orvanevexa.db")), QStringLiteral("bench-Admin-1"));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    const QString here = QCoreApplication::applicationDirPath();
    std::vector<Candidate> candidates;
    candidates.push_back({QStringLiteral("program, this build"),
                          here + QStringLiteral("/startup_program"),
                          {directory.path()},
                          {}});
    for (int i = 2; i < argc; ++i) {
        const QString other = QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath();
        candidates.push_back({QStringLiteral("program, ") + other, other, {directory.path()}, {}});
    }
    candidates.push_back({QStringLiteral("reference: a minimal Qt dialog"),
                          here + QStringLiteral("/startup_reference"),
                          {},
                          {}});

    // One start each first, untimed: the files come into the page cache.
    for (const Candidate &candidate : candidates) {
        if (timeOneStart(candidate) < 0)
            return 1;
    }
    for (int round = 0; round < runs; ++round) {
        for (Candidate &candidate : candidates) {
            const double ms = timeOneStart(candidate);
            if (ms < 0)
                return 1;
            candidate.ms.push_back(ms);
        }
    }
    std::printf("start to the painted dialog, %d starts each, offscreen, private network\n", runs);
    for (const Candidate &candidate : candidates)
        report(candidate);
    return 0;
}
