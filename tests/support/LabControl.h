#pragma once

// One command to a lab device's control channel (scripts/lab: the control
// tool and the devices' folder come in LAB_FAKEDEVCTL and LAB_DIR), in the
// tool's own words ("set name=x", "move address=10.77.0.99", "get").

#include <QProcess>
#include <QString>
#include <QStringList>

namespace LabControl {

struct Answer
{
    bool finished = false;
    int exitCode = -1;
    QString output;
    QString error;
    bool ok() const { return finished && exitCode == 0; }
};

// Sends `words` to lab device `index` (from 1), waiting up to `waitMs`.
inline Answer send(int index, const QStringList &words, int waitMs = 10000)
{
    QProcess tool;
    tool.start(qEnvironmentVariable("LAB_FAKEDEVCTL"),
               QStringList{qEnvironmentVariable("LAB_DIR") +
                           QStringLiteral("/dev%1/control.sock").arg(index)} +
                   words);
    Answer answer;
    answer.finished = tool.waitForFinished(waitMs);
    answer.exitCode = tool.exitCode();
    answer.output = QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    answer.error = QString::fromUtf8(tool.readAllStandardError()).trimmed();
    return answer;
}

} // namespace LabControl
