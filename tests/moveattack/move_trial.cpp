// Static moves tried as an installer makes them, at the devices' real pace:
// the whole program runs in this process through the same entry as `main`,
// among the lab's devices (scripts/lab, with or without its router), and a
// driver on its event loop clicks a device's row, types address, mask and
// gateway into the settings panel, presses Save and answers any dialog with
// its default button. For every move it writes what the user saw (the panel
// before and after, every dialog's text, a picture of the window), what the
// device received (its request log since the Save, with times) and, for a
// move that went out, the row's course until it is online at the new address
// or has failed (at most 8 minutes), and whether this computer still reaches
// the camera (echo and a TCP connection to port 80, old and new address).
// Moves of different devices overlap: the next case starts while a sent move
// runs, unless it is for the same device (`wait` spaces two Saves in real
// seconds).
//
//   move_trial --dir DIR --password P --cases FILE --out DIR
//
// FILE holds one case per line (# starts a comment):
//   add I                       adds lab device I by its address (add-device dialog;
//                               nothing when its row holds that address already)
//   run COMMAND                 runs a shell command here (an address added)
//   range I,J FIRST LAST TEXT   Set IP Range for the devices I, J (checked in
//                               the grid) between FIRST and LAST
//   I ADDRESS MASK GATEWAY TEXT a move of lab device I; "-" leaves a field as
//                               filled; TEXT names the case
//   wait SECONDS                the next step starts SECONDS after the last
//                               Save, Apply or Refresh (moves still running)
//   settle                      waits until every sent move has ended
//   rows TEXT                   the grid's rows (id, name, MAC, serial, address,
//                               status) as the user reads them
//   errors TEXT                 the Error Report rows written since the last
//                               `errors` (read from the project file), and a
//                               picture of the Error Report page
//   swap I J SPARE              lab devices I and J take each other's address
//                               (I by way of SPARE: no two hold one address)
//   ctl I CMD KEY=VALUE...      a control command to lab device I (fakedevctl)
//   await STATUS I,J SECONDS TEXT  waits (at most SECONDS) until the rows of
//                               lab devices I, J (by MAC address) show STATUS
//   up I ADDRESS SECONDS        waits (at most SECONDS) until lab device I is up
//                               at ADDRESS (not rebooting, not silent): a
//                               moved camera back from its reboot
//   refresh SECONDS TEXT        Refresh pressed; the rows before and after, read
//                               once no row is busy and SECONDS have passed
//   polling MINUTES             the project's search interval, typed into the
//                               project settings page and saved
//   press I,J BUTTON SECONDS TEXT  checks the rows of lab devices I, J, presses
//                               the window's BUTTON (restartDeviceButton,
//                               restoreDefaultButton, ...), answers its dialog
//                               with the default button and, SECONDS later,
//                               writes what every lab device received since,
//                               the rows and the activity rows written since
// OUT receives results.jsonl (one object per case), shots/ and trial.log
// lines on stdout. Not a ctest entry: tests/moveattack/run-move-trial.
#include "../stress/StressDriver.h"
#include "app/ProgramEntry.h"
#include "app/base/AppPaths.h"
#include "app/base/Timing.h"
#include "request/command/Enumerations.h"
#include "support/LabControl.h"
#include "ui/devices/GridColumns.h"
#include "ui/devices/GridDelegates.h"
#include "ui/dialogs/AddDeviceDialog.h"
#include "ui/dialogs/IPRangeDialog.h"
#include "ui/shell/LoginDialog.h"
#include "ui/shell/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTcpSocket>
#include <QTextEdit>

#include <functional>
#include <memory>

namespace {

struct Case
{
    bool add = false;
    QString command;  // a shell command run in the program's namespace
    QList<int> range; // Set IP Range for these devices (address..mask: first, last)
    int device = 0;
    QString address, mask, gateway, name;
    QString step;     // wait, settle, rows, errors, swap, ctl, await, up, refresh, polling
    QStringList args; // the step's words after its name
};

struct Pending
{
    QJsonObject result;
    QString mac, oldAddress, newAddress;
    qint64 savedAtMs = 0;
    qint64 idleSinceMs = -1;
    int lastStatus = -1;
    QString lastAddress;
    QJsonArray course;
};

class MoveTrial : public StressDriver
{
public:
    MoveTrial(QString password, QList<Case> cases, QString out)
        : password(std::move(password)), cases(std::move(cases)), out(std::move(out))
    {
        macs = qEnvironmentVariable("LAB_DEVICE_MACS").toUpper().split(' ', Qt::SkipEmptyParts);
        addrs = qEnvironmentVariable("LAB_DEVICE_ADDRS").split(' ', Qt::SkipEmptyParts);
        QDir().mkpath(this->out + QStringLiteral("/shots"));
        results.setFileName(this->out + QStringLiteral("/results.jsonl"));
        results.open(QIODevice::WriteOnly | QIODevice::Truncate);
        connect(&watch, &QTimer::timeout, this, [this] { watchPending(); });
        watch.start(500);
    }

    int sent = 0;
    int refused = 0;

private:
    // -- the program's windows ------------------------------------------------

    template <typename T> T *widget(const char *name) const
    {
        return window ? window->findChild<T *>(QLatin1String(name)) : nullptr;
    }

    // The main window with every visible dialog over it, where each stands.
    QString shot(const QString &name)
    {
        const QPixmap picture = windowWithDialogs(window);
        if (picture.isNull())
            return QString();
        const QString file = QStringLiteral("shots/%1-%2.png")
                                 .arg(++shots, 3, 10, QLatin1Char('0'))
                                 .arg(fileNamePart(name));
        picture.save(out + QLatin1Char('/') + file);
        return file;
    }

    static QString fieldText(QLineEdit *field)
    {
        return field ? field->text().remove(QLatin1Char(' ')) : QString();
    }

    QString panelMessage() const
    {
        auto *label = widget<QLabel>("dialogMessageLabel");
        return label ? label->text() : QString();
    }

    // The panel's network fields as the user reads them.
    QJsonObject panel() const
    {
        auto *dns = widget<QPlainTextEdit>("dnsServerSettingText");
        auto *textDns = widget<QTextEdit>("dnsServerSettingText");
        auto *dhcp = widget<QRadioButton>("dhcpSettingRadioBtn");
        auto *fixed = widget<QRadioButton>("staticSettingRadioBtn");
        return {
            {"address", fieldText(widget<QLineEdit>("ipAddressSettingText"))},
            {"mask", fieldText(widget<QLineEdit>("subnetmaskSettingText"))},
            {"gateway", fieldText(widget<QLineEdit>("gatewaySettingText"))},
            {"dns", dns       ? dns->toPlainText()
                    : textDns ? textDns->toPlainText()
                              : QString()},
            {"mode", dhcp && dhcp->isChecked()     ? QStringLiteral("dhcp")
                     : fixed && fixed->isChecked() ? QStringLiteral("static")
                                                   : QStringLiteral("none")},
            {"message", panelMessage()},
        };
    }

    struct Row
    {
        int index = -1;
        QString address, mask, gateway;
        int status = -1;
    };

    Row row(const QString &mac) const
    {
        Row found;
        auto *grid = widget<QTableWidget>("deviceGridTable");
        if (!grid)
            return found;
        for (int r = 0; r < grid->rowCount(); ++r) {
            QTableWidgetItem *item = grid->item(r, GridColumn::Mac);
            if (!item || item->text().toUpper() != mac)
                continue;
            const auto text = [&](int column) {
                QTableWidgetItem *cell = grid->item(r, column);
                return cell ? cell->text() : QString();
            };
            found.index = r;
            found.address = text(GridColumn::Ip);
            found.mask = text(GridColumn::Mask);
            found.gateway = text(GridColumn::Gateway);
            if (QTableWidgetItem *status = grid->item(r, GridColumn::Status))
                found.status = status->data(GridRole::Status).toInt();
        }
        return found;
    }

    static QJsonObject rowJson(const Row &r)
    {
        return {
            {"address", r.address}, {"mask", r.mask}, {"gateway", r.gateway}, {"status", r.status}};
    }

    // Every row of the grid with what tells one camera from another, in the
    // grid's order; the id is the project's, read from the row's key.
    QJsonArray gridRows() const
    {
        QJsonArray rows;
        auto *grid = widget<QTableWidget>("deviceGridTable");
        if (!grid)
            return rows;
        for (int r = 0; r < grid->rowCount(); ++r) {
            const auto text = [&](int column) {
                QTableWidgetItem *cell = grid->item(r, column);
                return cell ? cell->text() : QString();
            };
            QTableWidgetItem *status = grid->item(r, GridColumn::Status);
            rows << QJsonObject{
                {"id", text(GridColumn::Key).section(QLatin1Char('_'), 1, 1).toInt()},
                {"name", text(GridColumn::Name)},
                {"mac", text(GridColumn::Mac)},
                {"serial", text(GridColumn::Serial)},
                {"address", text(GridColumn::Ip)},
                {"status", status ? status->data(GridRole::Status).toInt() : -1}};
        }
        return rows;
    }

    void sayRows(const QJsonArray &rows)
    {
        for (const QJsonValue &value : rows) {
            const QJsonObject r = value.toObject();
            say(QStringLiteral("  row %1: \"%2\" %3 %4 at %5, status %6")
                    .arg(r.value(QStringLiteral("id")).toInt())
                    .arg(r.value(QStringLiteral("name")).toString(),
                         r.value(QStringLiteral("mac")).toString(),
                         r.value(QStringLiteral("serial")).toString(),
                         r.value(QStringLiteral("address")).toString())
                    .arg(r.value(QStringLiteral("status")).toInt()));
        }
    }

    // -- the lab --------------------------------------------------------------

    // What device `index` received from line `from` of its log on.
    static QJsonArray deviceLog(int index, int from, int *lines = nullptr)
    {
        QJsonArray entries;
        QFile file(qEnvironmentVariable("LAB_DIR") +
                   QStringLiteral("/dev%1/requests.jsonl").arg(index));
        int count = 0;
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : file.readAll().split('\n')) {
                if (line.trimmed().isEmpty())
                    continue;
                if (count++ < from)
                    continue;
                QJsonObject entry = QJsonDocument::fromJson(line).object();
                // Requests that change nothing (the polls) are left out;
                // events (reboot, address change, route) are kept whole.
                const QString kind = entry.value(QStringLiteral("kind")).toString();
                const QString operation = entry.value(QStringLiteral("operation")).toString();
                QJsonObject brief;
                if (kind == QLatin1String("request")) {
                    if (operation.startsWith(QLatin1String("Get")) || operation.isEmpty())
                        continue;
                    for (const char *key : {"time", "operation", "status", "client", "fault"})
                        if (entry.contains(QLatin1String(key)))
                            brief.insert(QLatin1String(key), entry.value(QLatin1String(key)));
                } else {
                    entry.remove(QStringLiteral("device"));
                    entry.remove(QStringLiteral("t"));
                    brief = entry;
                }
                entries << brief;
            }
        }
        if (lines)
            *lines = count;
        return entries;
    }

    static int logLines(int index)
    {
        int lines = 0;
        deviceLog(index, 1 << 30, &lines);
        return lines;
    }

    static bool sentNetwork(const QJsonArray &entries)
    {
        for (const QJsonValue &entry : entries)
            if (const QString operation =
                    entry.toObject().value(QStringLiteral("operation")).toString();
                operation.startsWith(QLatin1String("SetNetwork")) ||
                operation == QLatin1String("SetDNS"))
                return true;
        return false;
    }

    static QString ping(const QString &address)
    {
        if (address.isEmpty())
            return QString();
        QProcess process;
        process.start(QStringLiteral("ping"), {QStringLiteral("-c"), QStringLiteral("1"),
                                               QStringLiteral("-W"), QStringLiteral("2"), address});
        process.waitForFinished(5000);
        const QString text =
            QString::fromLocal8Bit(process.readAll() + process.readAllStandardError());
        QString line;
        for (const QString &l : text.split(QLatin1Char('\n')))
            if (l.contains(QLatin1String("bytes from")) ||
                l.contains(QLatin1String("nreachable")) ||
                l.contains(QLatin1String("packet loss")) || l.contains(QLatin1String("connect")))
                line += l.trimmed() + QStringLiteral("; ");
        return QStringLiteral("exit %1: %2").arg(process.exitCode()).arg(line);
    }

    static QString tcp(const QString &address)
    {
        QTcpSocket socket;
        socket.connectToHost(address, 80);
        if (socket.waitForConnected(3000))
            return QStringLiteral("port 80 open");
        return QStringLiteral("port 80: ") + socket.errorString();
    }

    static QString route(const QString &address)
    {
        QProcess process;
        process.start(QStringLiteral("ip"),
                      {QStringLiteral("route"), QStringLiteral("get"), address});
        process.waitForFinished(3000);
        return QString::fromLocal8Bit(process.readAll() + process.readAllStandardError())
            .simplified();
    }

    QJsonObject reach(const QString &oldAddress, const QString &newAddress) const
    {
        return {{"ping_old", ping(oldAddress)},
                {"tcp_old", tcp(oldAddress)},
                {"ping_new", ping(newAddress)},
                {"tcp_new", tcp(newAddress)}};
    }

    void write(const QJsonObject &result)
    {
        results.write(QJsonDocument(result).toJson(QJsonDocument::Compact) + '\n');
        results.flush();
    }

    // -- dialogs --------------------------------------------------------------

    static QStringList texts(QWidget *dialog)
    {
        QStringList found;
        for (QLabel *label : dialog->findChildren<QLabel *>())
            if (label->isVisible() && !label->text().trimmed().isEmpty())
                found << label->text().simplified();
        return found;
    }

    void step() override
    {
        QWidget *modal = QApplication::activeModalWidget();
        // An add that failed leaves its dialog open with the reason: read it
        // and cancel, as the user does.
        if (auto *add = qobject_cast<AddDeviceDialog *>(modal);
            add && add == answered && addPressedAt >= 0 && clock.elapsed() - addPressedAt > 3000) {
            auto *button = add->findChild<QAbstractButton *>(QStringLiteral("addDeviceButton"));
            auto *label = add->findChild<QLabel *>(QStringLiteral("deviceStatusMessagelabel"));
            if (button && button->isEnabled()) {
                addPressedAt = -1;
                addFailure = label ? label->text() : QString();
                say(QStringLiteral("add refused: \"%1\"; Cancel").arg(addFailure));
                shot(QStringLiteral("add-refused"));
                press(add, "cancelButton");
            }
            return;
        }
        if (auto *range = qobject_cast<IPRangeDialog *>(modal);
            range && range == answered && rangePressedAt >= 0 &&
            clock.elapsed() - rangePressedAt > 5000) {
            auto *button = range->findChild<QAbstractButton *>(QStringLiteral("ipRangeButton"));
            auto *label = range->findChild<QLabel *>(QStringLiteral("statusMessagelabel"));
            if (button && button->isEnabled()) {
                rangePressedAt = -1;
                rangeMessage = label ? label->text() : QString();
                say(QStringLiteral("Set IP Range stays open: \"%1\"; Cancel").arg(rangeMessage));
                shot(QStringLiteral("range-open"));
                press(range, "cancelButton");
            }
            return;
        }
        if (!modal || modal == answered)
            return;
        if (auto *range = qobject_cast<IPRangeDialog *>(modal); range && !rangeFirst.isEmpty()) {
            answered = modal;
            for (const auto &[name, text] : {std::pair{"firstIPAddressText", rangeFirst},
                                             std::pair{"secondIPAddressText", rangeLast}}) {
                auto *field = range->findChild<QLineEdit *>(QLatin1String(name));
                QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(4, field->height() / 2));
                QTest::keyClicks(field, text);
            }
            shot(QStringLiteral("range-typed"));
            rangeAnswered = true;
            QTimer::singleShot(0, range, [this, range] {
                rangePressedAt = rangeAppliedAt = clock.elapsed();
                press(range, "ipRangeButton");
            });
            return;
        }
        if (auto *login = qobject_cast<LoginDialog *>(modal)) {
            answered = modal;
            return atLogin(login);
        }
        if (auto *add = qobject_cast<AddDeviceDialog *>(modal); add && addIndex > 0) {
            answered = modal;
            auto *field = add->findChild<QLineEdit *>(QStringLiteral("ipAddressText"));
            QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(4, field->height() / 2));
            QTest::keyClicks(field, addrs.value(addIndex - 1));
            shot(QStringLiteral("add-device-%1").arg(addIndex));
            addAnswered = true;
            QTimer::singleShot(0, add, [this, add] {
                addPressedAt = clock.elapsed();
                press(add, "addDeviceButton");
            });
            return;
        }
        auto *dialog = qobject_cast<QDialog *>(modal);
        if (!dialog)
            return;
        answered = modal;
        const QString text = texts(dialog).join(QStringLiteral(" / "));
        const QString picture = shot(QStringLiteral("dialog"));
        say(QStringLiteral("dialog %1 \"%2\": %3")
                .arg(QLatin1String(dialog->metaObject()->className()), dialog->objectName(), text));
        seenDialogs << QJsonObject{{"class", QLatin1String(dialog->metaObject()->className())},
                                   {"text", text},
                                   {"shot", picture},
                                   {"at_ms", clock.elapsed()}};
        // The user's answer: the default button, else the first one that
        // does not cancel, else the dialog's accept.
        QAbstractButton *choice = nullptr;
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->isVisible() && button->isEnabled() && button->isDefault())
                choice = button;
        if (!choice)
            for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
                if (button->isVisible() && button->isEnabled() &&
                    !button->objectName().contains(QLatin1String("cancel"), Qt::CaseInsensitive) &&
                    !button->objectName().contains(QLatin1String("close"), Qt::CaseInsensitive) &&
                    qobject_cast<QPushButton *>(button)) {
                    choice = button;
                    break;
                }
        QTimer::singleShot(300, dialog, [this, dialog, choice] {
            if (choice) {
                say(QStringLiteral("  pressing %1 \"%2\"")
                        .arg(choice->objectName(), choice->text()));
                QTest::mouseClick(choice, Qt::LeftButton);
            }
            QTimer::singleShot(500, dialog, [dialog] {
                if (dialog->isVisible())
                    dialog->accept();
            });
        });
    }

    void atLogin(LoginDialog *login)
    {
        auto *pages = login->findChild<QStackedWidget *>(QStringLiteral("loginStackedWidget"));
        type(login, "userNameLoginText", QStringLiteral("admin"));
        type(login, "passwordLoginText", password);
        press(login, "createProjectButton");
        QTimer::singleShot(200, login, [this, login, pages] {
            if (pages && pages->currentIndex() != 1)
                return fail(QStringLiteral("the login dialog shows no project name page"));
            type(login, "creatProjectNameText", QStringLiteral("Move trial"));
            press(login, "createProjectLoginButton");
        });
    }

    // -- the scenario ---------------------------------------------------------

public:
    void start(MainWindow *shown)
    {
        window = shown;
        say(QStringLiteral("main window shown"));
        // The project polls for new devices every minute, as an installer
        // who waits for moved cameras sets it.
        setPolling(1);
        for (const Case &c : std::as_const(cases)) {
            if (!failure.isEmpty())
                break;
            if (!c.step.isEmpty())
                runStep(c);
            else if (!c.command.isEmpty())
                runCommand(c.command);
            else if (!c.range.isEmpty())
                setRange(c);
            else if (c.add)
                addDevice(c.device);
            else
                move(c);
        }
        say(QStringLiteral("all cases done; waiting for %1 sent move(s)").arg(pending.size()));
        (void)QTest::qWaitFor([this] { return pending.isEmpty(); }, 9 * 60 * 1000);
        shot(QStringLiteral("end"));
        say(QStringLiteral("end: %1 sent, %2 refused").arg(sent).arg(refused));
        poll.stop();
        if (window)
            window->close();
    }

private:
    bool waitOnline(int index, int timeoutMs)
    {
        const QString mac = macs.value(index - 1);
        return QTest::qWaitFor([&] { return row(mac).status == DeviceStatus::Online; }, timeoutMs);
    }

    // What the installer does beside the program (an address added to
    // this computer's interface), between two Saves.
    void runCommand(const QString &command)
    {
        QProcess shell;
        shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), command});
        shell.waitForFinished(30000);
        const QString output = QString::fromLocal8Bit(shell.readAll()).simplified();
        say(QStringLiteral("ran \"%1\": exit %2 %3")
                .arg(command)
                .arg(shell.exitCode())
                .arg(output));
        write({{"case", QStringLiteral("run ") + command},
               {"exit", shell.exitCode()},
               {"output", output}});
    }

    // The search's interval typed into the project settings page and saved,
    // as the user sets it; the grid shown again.
    void setPolling(int minutes)
    {
        if (auto *polling = widget<QSpinBox>("pollNewDeviceSpinBox")) {
            showPageOf(polling);
            polling->setFocus();
            QTest::keyClick(polling, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(polling, QString::number(minutes));
            if (auto *save = widget<QAbstractButton>("saveProjectSettingButton");
                save && save->isEnabled())
                QTest::mouseClick(save, Qt::LeftButton);
            QTest::qWait(500);
            say(QStringLiteral("search every %1 minute(s): the field reads %2")
                    .arg(minutes)
                    .arg(polling->value()));
        }
        showPageOf(widget<QWidget>("deviceGridTable"));
    }

    // -- the steps between moves ----------------------------------------------

    void runStep(const Case &c)
    {
        const QString text = c.args.join(QLatin1Char(' '));
        if (c.step == QLatin1String("wait")) {
            // Kept until the next Save, Apply or Refresh, which waits for it.
            dueAtMs = lastActionMs + qint64(c.args.value(0).toDouble() * 1000);
            say(QStringLiteral("the next step waits for %1 s after the last action").arg(text));
        } else if (c.step == QLatin1String("settle")) {
            say(QStringLiteral("waiting for %1 sent move(s) to end").arg(pending.size()));
            (void)QTest::qWaitFor([this] { return pending.isEmpty(); }, 9 * 60 * 1000);
            write({{"case", QStringLiteral("settle")}, {"still_running", pending.size()}});
        } else if (c.step == QLatin1String("rows")) {
            const QJsonArray rows = gridRows();
            say(QStringLiteral("rows \"%1\":").arg(text));
            sayRows(rows);
            write({{"case", QStringLiteral("rows ") + text},
                   {"rows", rows},
                   {"shot", shot(QStringLiteral("rows-") + text)}});
        } else if (c.step == QLatin1String("errors")) {
            const QJsonArray rows = newErrorRows();
            say(QStringLiteral("errors \"%1\": %2 new row(s)").arg(text).arg(rows.size()));
            for (const QJsonValue &row : rows)
                say(QStringLiteral("  %1").arg(QString::fromUtf8(
                    QJsonDocument(row.toObject()).toJson(QJsonDocument::Compact))));
            // As the user reads them: the Error Report page, then the grid again.
            QString picture;
            if (auto *report = widget<QWidget>("errorReportTable")) {
                showPageOf(report);
                QTest::qWait(500);
                picture = shot(QStringLiteral("errors-") + text);
                showPageOf(widget<QWidget>("deviceGridTable"));
            }
            write(
                {{"case", QStringLiteral("errors ") + text}, {"errors", rows}, {"shot", picture}});
        } else if (c.step == QLatin1String("swap")) {
            swap(c.args.value(0).toInt(), c.args.value(1).toInt(), c.args.value(2));
        } else if (c.step == QLatin1String("ctl")) {
            const QJsonObject answer = control(c.args.value(0).toInt(), c.args.mid(1));
            say(QStringLiteral("device %1: %2 -> %3")
                    .arg(c.args.value(0), c.args.mid(1).join(QLatin1Char(' ')),
                         answer.value(QStringLiteral("output")).toString()));
            write({{"case", QStringLiteral("ctl ") + text}, {"answer", answer}});
        } else if (c.step == QLatin1String("await")) {
            awaitStatus(c.args.value(0).toInt(), c.args.value(1), c.args.value(2).toInt(),
                        c.args.mid(3).join(QLatin1Char(' ')));
        } else if (c.step == QLatin1String("up")) {
            awaitUp(c.args.value(0).toInt(), c.args.value(1), c.args.value(2).toInt());
        } else if (c.step == QLatin1String("refresh")) {
            refresh(c.args.value(0).toDouble(), c.args.mid(1).join(QLatin1Char(' ')));
        } else if (c.step == QLatin1String("polling")) {
            setPolling(c.args.value(0).toInt());
            write({{"case", QStringLiteral("polling ") + text}});
        } else if (c.step == QLatin1String("press")) {
            pressOnRows(c);
        }
    }

    // A command of the window's tool bar on checked rows, as the user gives
    // it: what each lab device received since, the rows, the history.
    void pressOnRows(const Case &c)
    {
        const QString text = c.args.mid(3).join(QLatin1Char(' '));
        (void)QTest::qWaitFor([this] { return QApplication::activeModalWidget() == nullptr; },
                              60000);
        QList<int> indexes;
        for (const QString &index : c.args.value(0).split(QLatin1Char(',')))
            indexes << index.toInt();
        showPageOf(widget<QWidget>("deviceGridTable"));
        if (!checkRows(indexes))
            return fail(QStringLiteral("press \"%1\": rows not checked").arg(text));
        QHash<int, int> logFrom;
        for (int index = 1; index <= macs.size(); ++index)
            logFrom.insert(index, logLines(index));
        qint64 activityFrom = 0;
        (void)activityAfter(0, &activityFrom);
        const QJsonArray before = gridRows();
        holdUntilDue();
        seenDialogs = {};
        const qint64 pressedAt = clock.elapsed();
        const double since = tookAction(pressedAt);
        say(QStringLiteral("press \"%1\": %2 on %3").arg(text, c.args.value(1), c.args.value(0)));
        if (!press(window, c.args.value(1).toUtf8().constData()))
            return fail(QStringLiteral("press \"%1\": no button %2").arg(text, c.args.value(1)));
        QTest::qWait(int(c.args.value(2).toDouble() * 1000));
        QJsonObject received;
        for (int index = 1; index <= macs.size(); ++index) {
            QStringList operations;
            for (const QJsonValue &entry : deviceLog(index, logFrom.value(index)))
                operations << entry.toObject().value(QStringLiteral("operation")).toString();
            received.insert(QString::number(index), QJsonArray::fromStringList(operations));
            if (!operations.isEmpty())
                say(QStringLiteral("  device %1 received: %2")
                        .arg(index)
                        .arg(operations.join(QLatin1Char(' '))));
        }
        const QJsonArray history = activityAfter(activityFrom);
        for (const QJsonValue &row : history)
            say(QStringLiteral("  history: %1").arg(row.toString()));
        const QJsonArray after = gridRows();
        sayRows(after);
        write({{"case", QStringLiteral("press ") + text},
               {"since_last_action_s", since},
               {"dialogs", seenDialogs},
               {"received", received},
               {"history", history},
               {"rows_before", before},
               {"rows_after", after},
               {"shot", shot(QStringLiteral("press-") + text)}});
        (void)checkRows({});
    }

    // Activity rows (the history) after row `from`; `last` gets the newest
    // row read.
    static QJsonArray activityAfter(qint64 from, qint64 *last = nullptr)
    {
        QJsonArray rows;
        readProjectFile("SELECT rowid, Description FROM ActivityEventLog WHERE rowid > ? ORDER BY "
                        "rowid",
                        from, [&](const QSqlQuery &query) {
                            if (last)
                                *last = qMax(*last, query.value(0).toLongLong());
                            rows.append(query.value(1).toString());
                        });
        return rows;
    }

    // Before a Save, Apply or Refresh: the time a `wait` asked for, counted
    // from the action before.
    void holdUntilDue()
    {
        if (dueAtMs > clock.elapsed())
            QTest::qWait(int(dueAtMs - clock.elapsed()));
        dueAtMs = -1;
    }

    // Notes an action's time; the seconds since the one before, or -1.
    double tookAction(qint64 atMs)
    {
        const double since = lastActionMs < 0 ? -1 : (atMs - lastActionMs) / 1000.0;
        lastActionMs = atMs;
        return since;
    }

    // Runs `sql` with `from` bound on the project file, opened read-only
    // beside the program's own connection; `row` takes each row.
    static void readProjectFile(const char *sql, qint64 from,
                                const std::function<void(const QSqlQuery &)> &row)
    {
        const QString name = QStringLiteral("move_trial_reader");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(AppPaths::database());
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
            if (db.open()) {
                QSqlQuery query(db);
                query.prepare(QLatin1String(sql));
                query.addBindValue(from);
                if (query.exec())
                    while (query.next())
                        row(query);
            }
        }
        QSqlDatabase::removeDatabase(name);
    }

    // Error Report rows written since the last look.
    QJsonArray newErrorRows()
    {
        QJsonArray rows;
        readProjectFile("SELECT rowid, DeviceId, DeviceName, SerialNumber, IPAddress, MACAddress, "
                        "ErrorDateTime, Description FROM ErrorEventLog WHERE rowid > ? ORDER BY "
                        "rowid",
                        errorsSeen, [&](const QSqlQuery &query) {
                            errorsSeen = qMax(errorsSeen, query.value(0).toLongLong());
                            rows << QJsonObject{{"device_id", query.value(1).toInt()},
                                                {"name", query.value(2).toString()},
                                                {"serial", query.value(3).toString()},
                                                {"address", query.value(4).toString()},
                                                {"mac", query.value(5).toString()},
                                                {"time", query.value(6).toString()},
                                                {"text", query.value(7).toString()}};
                        });
        return rows;
    }

    // One control command to lab device `index` (fakedevctl's words).
    static QJsonObject control(int index, const QStringList &words)
    {
        const LabControl::Answer answer = LabControl::send(index, words, 15000);
        return {{"exit", answer.exitCode}, {"output", answer.output}, {"error", answer.error}};
    }

    static QString deviceAddress(int index)
    {
        return control(index, {QStringLiteral("get"), QStringLiteral("--field"),
                               QStringLiteral("state.address")})
            .value(QStringLiteral("output"))
            .toString();
    }

    // Two cameras that came back with each other's address (as DHCP cameras
    // may after a power cut): same MAC addresses, the addresses swapped; the
    // first passes through a spare address, as no two hold one at once.
    void swap(int first, int second, const QString &spare)
    {
        const QString a = deviceAddress(first);
        const QString b = deviceAddress(second);
        QJsonArray answers;
        for (const auto &[index, address] :
             {std::pair{first, spare}, std::pair{second, a}, std::pair{first, b}})
            answers << control(index,
                               {QStringLiteral("move"), QStringLiteral("address=") + address});
        addrs[first - 1] = b;
        addrs[second - 1] = a;
        QProcess neighbours;
        neighbours.start(QStringLiteral("ip"), {QStringLiteral("neigh"), QStringLiteral("show")});
        neighbours.waitForFinished(3000);
        const QString now = deviceAddress(first) + QLatin1Char(' ') + deviceAddress(second);
        say(QStringLiteral("swapped device %1 (%2) and %3 (%4) by way of %5: now %6")
                .arg(first)
                .arg(a)
                .arg(second)
                .arg(b, spare, now));
        write({{"case", QStringLiteral("swap %1 %2").arg(first).arg(second)},
               {"before", QJsonObject{{QString::number(first), a}, {QString::number(second), b}}},
               {"after", now},
               {"answers", answers},
               {"neighbours", QString::fromLocal8Bit(neighbours.readAll()).trimmed()}});
    }

    // The program's own course (the sweep marks a silent camera offline,
    // and online again once it answers) waited for, with the rows' course.
    void awaitStatus(int status, const QString &devices, int seconds, const QString &text)
    {
        QStringList wanted;
        for (const QString &index : devices.split(QLatin1Char(',')))
            wanted << macs.value(index.toInt() - 1);
        const qint64 from = clock.elapsed();
        QJsonArray course;
        QString last;
        const bool reached = QTest::qWaitFor(
            [&] {
                QStringList seen;
                bool all = true;
                for (const QString &mac : std::as_const(wanted)) {
                    const Row r = row(mac);
                    seen << QStringLiteral("%1 %2 %3").arg(mac, r.address).arg(r.status);
                    all = all && r.status == status;
                }
                if (const QString now = seen.join(QStringLiteral(", ")); now != last) {
                    last = now;
                    course << QJsonObject{{"after_s", (clock.elapsed() - from) / 1000.0},
                                          {"rows", now}};
                }
                return all;
            },
            seconds * 1000);
        say(QStringLiteral("await \"%1\": status %2 %3 after %4 s")
                .arg(text)
                .arg(status)
                .arg(reached ? QStringLiteral("reached") : QStringLiteral("NOT reached"))
                .arg((clock.elapsed() - from) / 1000.0, 0, 'f', 1));
        write({{"case", QStringLiteral("await ") + text},
               {"status", status},
               {"reached", reached},
               {"after_s", (clock.elapsed() - from) / 1000.0},
               {"course", course}});
    }

    // The device's own account, asked once a second while the program runs
    // on: a camera a move sent away is back (its reboot over) at `address`,
    // so that a step after this one acts on a camera that answers there.
    void awaitUp(int index, const QString &address, int seconds)
    {
        const qint64 from = clock.elapsed();
        QJsonObject state;
        bool reached = false;
        while (!reached && clock.elapsed() - from < seconds * 1000) {
            QTest::qWait(1000);
            state = QJsonDocument::fromJson(control(index, {QStringLiteral("get")})
                                                .value(QStringLiteral("output"))
                                                .toString()
                                                .toUtf8())
                        .object();
            reached =
                state.value(QStringLiteral("state")).toObject().value(QStringLiteral("address")) ==
                    address &&
                !state.value(QStringLiteral("silent")).toBool() &&
                !state.value(QStringLiteral("rebooting")).toBool();
        }
        say(QStringLiteral("up: device %1 %2 at %3 after %4 s")
                .arg(index)
                .arg(reached ? QStringLiteral("is up") : QStringLiteral("is NOT up"), address)
                .arg((clock.elapsed() - from) / 1000.0, 0, 'f', 1));
        write({{"case", QStringLiteral("up %1 %2").arg(index).arg(address)},
               {"reached", reached},
               {"after_s", (clock.elapsed() - from) / 1000.0}});
    }

    // Refresh pressed as the user does; the rows before it and once no row
    // is being read any more and `seconds` have passed (the search's answers
    // come in meanwhile).
    void refresh(double seconds, const QString &text)
    {
        (void)QTest::qWaitFor([this] { return QApplication::activeModalWidget() == nullptr; },
                              60000);
        auto *grid = widget<QTableWidget>("deviceGridTable");
        showPageOf(grid);
        const QJsonArray before = gridRows();
        holdUntilDue();
        if (!press(window, "refreshButton"))
            return;
        const qint64 pressedAt = clock.elapsed();
        const double since = tookAction(pressedAt);
        say(QStringLiteral("refresh \"%1\": Refresh pressed").arg(text));
        qint64 calmSince = -1;
        (void)QTest::qWaitFor(
            [&] {
                bool checking = false;
                for (int r = 0; r < grid->rowCount(); ++r)
                    if (QTableWidgetItem *status = grid->item(r, GridColumn::Status))
                        checking = checking ||
                                   status->data(GridRole::Status).toInt() == DeviceStatus::Checking;
                const qint64 now = clock.elapsed();
                if (checking)
                    calmSince = -1;
                else if (calmSince < 0)
                    calmSince = now;
                return now - pressedAt >= qint64(seconds * 1000) && calmSince >= 0 &&
                       now - calmSince > 3000;
            },
            5 * 60 * 1000);
        const QJsonArray after = gridRows();
        say(QStringLiteral("  rows after %1 s:")
                .arg((clock.elapsed() - pressedAt) / 1000.0, 0, 'f', 1));
        sayRows(after);
        write({{"case", QStringLiteral("refresh ") + text},
               {"since_last_action_s", since},
               {"rows_before", before},
               {"rows_after", after},
               {"after_s", (clock.elapsed() - pressedAt) / 1000.0},
               {"shot", shot(QStringLiteral("refresh-") + text)}});
    }

    // Checks exactly the rows of `indexes` with a click and the space key.
    bool checkRows(const QList<int> &indexes)
    {
        auto *grid = widget<QTableWidget>("deviceGridTable");
        for (int r = 0; r < grid->rowCount(); ++r) {
            QTableWidgetItem *box = grid->item(r, GridColumn::Select);
            QTableWidgetItem *mac = grid->item(r, GridColumn::Mac);
            if (!box || !mac)
                continue;
            bool wanted = false;
            for (int index : indexes)
                wanted = wanted || macs.value(index - 1) == mac->text().toUpper();
            if ((box->checkState() == Qt::Checked) == wanted)
                continue;
            grid->scrollToItem(mac);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualItemRect(grid->item(r, GridColumn::Name)).center());
            QTest::keyClick(grid, Qt::Key_Space);
            QTest::qWait(200);
            if ((box->checkState() == Qt::Checked) != wanted)
                return false;
        }
        return true;
    }

    void setRange(const Case &c)
    {
        for (int index : c.range) {
            const QString mac = macs.value(index - 1);
            (void)QTest::qWaitFor([&] { return !pending.contains(mac); }, 9 * 60 * 1000);
            (void)waitOnline(index, 120000);
        }
        QJsonObject result{{"case", c.name},
                           {"devices", QJsonArray::fromVariantList([&] {
                                QVariantList list;
                                for (int index : c.range)
                                    list << index;
                                return list;
                            }())},
                           {"typed", QJsonObject{{"first", c.address}, {"last", c.mask}}}};
        if (!checkRows(c.range)) {
            result.insert(QStringLiteral("error"), QStringLiteral("rows could not be checked"));
            write(result);
            return;
        }
        QMap<int, int> logFrom;
        QMap<int, Row> before;
        for (int index : c.range) {
            logFrom.insert(index, logLines(index));
            before.insert(index, row(macs.value(index - 1)));
        }
        rangeFirst = c.address;
        rangeLast = c.mask;
        rangeAnswered = false;
        rangeAppliedAt = -1;
        rangeMessage.clear();
        seenDialogs = {};
        const qint64 savedAt = clock.elapsed();
        holdUntilDue();
        say(QStringLiteral("case \"%1\": Set IP Range %2 - %3").arg(c.name, c.address, c.mask));
        auto *button = widget<QAbstractButton>("setIPRangeButton");
        QTimer::singleShot(0, this, [button] { QTest::mouseClick(button, Qt::LeftButton); });
        (void)QTest::qWaitFor([this] { return rangeAnswered; }, 10000);
        (void)QTest::qWaitFor(
            [this] {
                return qobject_cast<IPRangeDialog *>(QApplication::activeModalWidget()) == nullptr;
            },
            120000);
        rangeFirst.clear();
        if (rangeAppliedAt >= 0)
            result.insert(QStringLiteral("since_last_action_s"), tookAction(rangeAppliedAt));
        QTest::qWait(8000);
        result.insert(QStringLiteral("range_message"), rangeMessage);
        result.insert(QStringLiteral("panel_after"), panel());
        result.insert(QStringLiteral("dialogs"), seenDialogs);
        result.insert(QStringLiteral("shot_after_save"), shot(c.name + QStringLiteral("-applied")));
        say(QStringLiteral("  panel: \"%1\"").arg(panelMessage()));
        for (int index : c.range) {
            const QString mac = macs.value(index - 1);
            QJsonObject one = result;
            one.insert(QStringLiteral("case"),
                       QStringLiteral("%1 (device %2)").arg(c.name).arg(index));
            one.insert(QStringLiteral("device"), index);
            one.insert(QStringLiteral("row_before"), rowJson(before.value(index)));
            const QJsonArray received = deviceLog(index, logFrom.value(index));
            const bool wentOut = sentNetwork(received);
            one.insert(QStringLiteral("verdict"),
                       wentOut ? QStringLiteral("sent") : QStringLiteral("refused"));
            one.insert(QStringLiteral("row_after_save"), rowJson(row(mac)));
            say(QStringLiteral("  device %1: %2")
                    .arg(index)
                    .arg(wentOut ? QStringLiteral("SENT") : QStringLiteral("nothing sent")));
            if (!wentOut) {
                ++refused;
                one.insert(QStringLiteral("received"), received);
                one.insert(QStringLiteral("reach"), reach(before.value(index).address, QString()));
                write(one);
                continue;
            }
            ++sent;
            Pending p;
            p.result = one;
            p.mac = mac;
            p.oldAddress = before.value(index).address;
            p.savedAtMs = savedAt;
            p.result.insert(QStringLiteral("log_from"), logFrom.value(index));
            pending.insert(mac, p);
        }
        (void)checkRows({});
    }

    void addDevice(int index)
    {
        const QString mac = macs.value(index - 1);
        (void)QTest::qWaitFor([this] { return QApplication::activeModalWidget() == nullptr; },
                              60000);
        // A row held elsewhere (its camera moved where the search does not
        // reach) is added again by the camera's present address, as an
        // error row's advice asks; a row already there needs nothing.
        if (const Row held = row(mac); held.index < 0 || held.address != addrs.value(index - 1)) {
            // The dialog's exec() runs inside the click: the dialog watch
            // (step) types and presses Add there.
            addIndex = index;
            addAnswered = false;
            addFailure.clear();
            auto *add = widget<QAbstractButton>("addNewDeviceButton");
            QTimer::singleShot(0, this, [add] { QTest::mouseClick(add, Qt::LeftButton); });
            if (!QTest::qWaitFor([this] { return addAnswered; }, 10000))
                return fail(QStringLiteral("no add-device dialog"));
            addIndex = 0;
        }
        const bool online = addFailure.isEmpty() && waitOnline(index, 120000);
        say(QStringLiteral("device %1 (%2) added: %3")
                .arg(index)
                .arg(addrs.value(index - 1),
                     online ? QStringLiteral("online")
                            : QStringLiteral("status %1").arg(row(mac).status)));
        write({{"case", QStringLiteral("add device %1").arg(index)},
               {"device", index},
               {"online", online},
               {"add_message", addFailure},
               {"row", rowJson(row(mac))},
               {"reach", reach(addrs.value(index - 1), QString())}});
    }

    bool selectRow(const QString &mac)
    {
        auto *grid = widget<QTableWidget>("deviceGridTable");
        showPageOf(grid);
        const Row r = row(mac);
        if (r.index < 0)
            return false;
        grid->scrollToItem(grid->item(r.index, GridColumn::Name));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualItemRect(grid->item(r.index, GridColumn::Name)).center());
        QTest::qWait(400);
        return grid->currentRow() == r.index;
    }

    void move(const Case &c)
    {
        const QString mac = macs.value(c.device - 1);
        // A device with a move still running is waited for.
        (void)QTest::qWaitFor([&] { return !pending.contains(mac); }, 9 * 60 * 1000);
        (void)QTest::qWaitFor([this] { return QApplication::activeModalWidget() == nullptr; },
                              60000);
        if (!waitOnline(c.device, 120000))
            say(QStringLiteral("device %1 is not online (status %2); trying anyway")
                    .arg(c.device)
                    .arg(row(mac).status));
        QJsonObject result{
            {"case", c.name},
            {"device", c.device},
            {"typed",
             QJsonObject{{"address", c.address}, {"mask", c.mask}, {"gateway", c.gateway}}}};
        if (!selectRow(mac)) {
            result.insert(QStringLiteral("error"), QStringLiteral("no row to select"));
            write(result);
            say(QStringLiteral("case \"%1\": device %2 has no row").arg(c.name).arg(c.device));
            return;
        }
        const Row before = row(mac);
        result.insert(QStringLiteral("row_before"), rowJson(before));
        result.insert(QStringLiteral("panel_before"), panel());
        result.insert(QStringLiteral("route_old"), route(before.address));
        if (c.address != QLatin1String("-"))
            result.insert(QStringLiteral("route_new"), route(c.address));
        if (auto *fixed = widget<QRadioButton>("staticSettingRadioBtn");
            fixed && !fixed->isChecked())
            QTest::mouseClick(fixed, Qt::LeftButton, {}, QPoint(6, fixed->height() / 2));
        if (c.address != QLatin1String("-"))
            typeAddress(widget<QLineEdit>("ipAddressSettingText"), c.address);
        if (c.mask != QLatin1String("-"))
            typeAddress(widget<QLineEdit>("subnetmaskSettingText"), c.mask);
        if (c.gateway != QLatin1String("-"))
            typeAddress(widget<QLineEdit>("gatewaySettingText"), c.gateway);
        result.insert(QStringLiteral("panel_typed"), panel());
        shot(QStringLiteral("%1-typed").arg(c.name));
        holdUntilDue();
        const int logFrom = logLines(c.device);
        seenDialogs = {};
        const qint64 savedAt = clock.elapsed();
        result.insert(QStringLiteral("since_last_action_s"), tookAction(savedAt));
        say(QStringLiteral("case \"%1\": device %2 %3 -> %4/%5 gw %6; Save")
                .arg(c.name)
                .arg(c.device)
                .arg(before.address, c.address, c.mask, c.gateway));
        if (!press(window, "saveSettingButton"))
            return;
        // The answer: a text in the panel (at once, or after the in-use
        // probe), or a network request in the device's log.
        (void)QTest::qWaitFor(
            [&] {
                const qint64 since = clock.elapsed() - savedAt;
                if (sentNetwork(deviceLog(c.device, logFrom)))
                    return since > 3000;
                return since > 15000 || (!panelMessage().isEmpty() && since > 5000);
            },
            20000);
        const QJsonArray received = deviceLog(c.device, logFrom);
        const bool wentOut = sentNetwork(received);
        result.insert(QStringLiteral("verdict"),
                      wentOut ? QStringLiteral("sent") : QStringLiteral("refused"));
        result.insert(QStringLiteral("panel_after"), panel());
        result.insert(QStringLiteral("dialogs"), seenDialogs);
        result.insert(QStringLiteral("row_after_save"), rowJson(row(mac)));
        result.insert(QStringLiteral("shot_after_save"),
                      shot(QStringLiteral("%1-saved").arg(c.name)));
        say(QStringLiteral("  %1; panel: \"%2\"")
                .arg(wentOut ? QStringLiteral("SENT") : QStringLiteral("nothing sent"),
                     panelMessage()));
        if (!wentOut) {
            ++refused;
            result.insert(QStringLiteral("received"), received);
            result.insert(QStringLiteral("reach"), reach(before.address, QString()));
            write(result);
            // The panel back to what the device has, for the next case.
            if (auto *cancel = widget<QAbstractButton>("cancelSettingButton");
                cancel && cancel->isEnabled())
                QTest::mouseClick(cancel, Qt::LeftButton);
            return;
        }
        ++sent;
        Pending p;
        p.result = result;
        p.mac = mac;
        p.oldAddress = before.address;
        p.newAddress = c.address == QLatin1String("-") ? before.address : c.address;
        p.savedAtMs = savedAt;
        p.result.insert(QStringLiteral("log_from"), logFrom);
        pending.insert(mac, p);
    }

    // Follows every sent move's row: each change of status or address, until
    // it is online at the new address, or has been idle elsewhere for 60 s,
    // or 8 minutes have passed.
    void watchPending()
    {
        if (!window)
            return;
        const qint64 now = clock.elapsed();
        for (auto it = pending.begin(); it != pending.end();) {
            Pending &p = *it;
            const Row r = row(p.mac);
            if (r.status != p.lastStatus || r.address != p.lastAddress) {
                p.course << QJsonObject{{"after_s", (now - p.savedAtMs) / 1000.0},
                                        {"address", r.address},
                                        {"status", r.status}};
                say(QStringLiteral("  %1: row %2 status %3 at %4 s")
                        .arg(p.result.value(QStringLiteral("case")).toString(), r.address)
                        .arg(r.status)
                        .arg((now - p.savedAtMs) / 1000.0, 0, 'f', 1));
                p.lastStatus = r.status;
                p.lastAddress = r.address;
            }
            // A Set IP Range move arrives at whatever address it was given.
            const bool arrived =
                r.status == DeviceStatus::Online &&
                (p.newAddress.isEmpty() ? r.address != p.oldAddress : r.address == p.newAddress);
            if (DeviceStatus::isBusy(r.status) || arrived)
                p.idleSinceMs = -1;
            else if (p.idleSinceMs < 0)
                p.idleSinceMs = now;
            const bool failedIdle = p.idleSinceMs >= 0 && now - p.idleSinceMs > 60000;
            const bool timedOut = now - p.savedAtMs > 8 * 60 * 1000;
            if (!arrived && !failedIdle && !timedOut) {
                ++it;
                continue;
            }
            QJsonObject result = p.result;
            const int index = result.value(QStringLiteral("device")).toInt();
            result.insert(QStringLiteral("outcome"),
                          arrived    ? QStringLiteral("online at the new address")
                          : timedOut ? QStringLiteral("not back after 8 minutes")
                                     : QStringLiteral("settled elsewhere"));
            result.insert(QStringLiteral("back_after_s"), (now - p.savedAtMs) / 1000.0);
            result.insert(QStringLiteral("course"), p.course);
            result.insert(QStringLiteral("row_end"), rowJson(r));
            result.insert(QStringLiteral("panel_end"), panel());
            result.insert(QStringLiteral("received"),
                          deviceLog(index, result.value(QStringLiteral("log_from")).toInt()));
            const QString reached = p.newAddress.isEmpty() ? r.address : p.newAddress;
            result.insert(QStringLiteral("reach"), reach(p.oldAddress, reached));
            result.insert(QStringLiteral("route_new_end"), route(reached));
            result.insert(
                QStringLiteral("shot_end"),
                shot(result.value(QStringLiteral("case")).toString() + QStringLiteral("-end")));
            say(QStringLiteral("  %1: %2 after %3 s; row %4 status %5")
                    .arg(result.value(QStringLiteral("case")).toString(),
                         result.value(QStringLiteral("outcome")).toString())
                    .arg((now - p.savedAtMs) / 1000.0, 0, 'f', 1)
                    .arg(r.address)
                    .arg(r.status));
            write(result);
            it = pending.erase(it);
        }
    }

    const QString password;
    const QList<Case> cases;
    const QString out;
    QStringList macs, addrs;
    QFile results;
    QTimer watch;
    MainWindow *window = nullptr;
    QPointer<QWidget> answered;
    int addIndex = 0;
    bool addAnswered = false;
    qint64 addPressedAt = -1;
    QString addFailure;
    QString rangeFirst, rangeLast, rangeMessage;
    bool rangeAnswered = false;
    qint64 rangePressedAt = -1;
    qint64 rangeAppliedAt = -1;
    QJsonArray seenDialogs;
    QMap<QString, Pending> pending;
    int shots = 0;
    qint64 lastActionMs = -1; // the last Save, Apply or Refresh
    qint64 dueAtMs = -1;      // the next of them waits for this (a `wait`)
    qint64 errorsSeen = 0;    // the last Error Report row read
};

// The least number of words a step takes after its name; -1: not a step.
int stepArguments(const QString &name)
{
    static const QMap<QString, int> steps{
        {QStringLiteral("wait"), 1},    {QStringLiteral("settle"), 0},
        {QStringLiteral("rows"), 0},    {QStringLiteral("errors"), 0},
        {QStringLiteral("swap"), 3},    {QStringLiteral("ctl"), 2},
        {QStringLiteral("await"), 3},   {QStringLiteral("up"), 3},
        {QStringLiteral("refresh"), 1}, {QStringLiteral("polling"), 1},
        {QStringLiteral("press"), 3}};
    return steps.value(name, -1);
}

QList<Case> readCases(const QString &path, QString *error)
{
    QList<Case> cases;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + path;
        return cases;
    }
    int number = 0;
    for (const QString &raw : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        ++number;
        const QString line = raw.section(QLatin1Char('#'), 0, 0).simplified();
        if (line.isEmpty())
            continue;
        const QStringList parts = line.split(QLatin1Char(' '));
        Case c;
        if (parts.value(0) == QLatin1String("range") && parts.size() >= 5) {
            for (const QString &index : parts[1].split(QLatin1Char(',')))
                c.range << index.toInt();
            c.device = c.range.value(0);
            c.address = parts[2];
            c.mask = parts[3];
            c.name = parts.mid(4).join(QLatin1Char(' '));
        } else if (parts.value(0) == QLatin1String("run") && parts.size() > 1) {
            c.command = parts.mid(1).join(QLatin1Char(' '));
            c.device = 1;
        } else if (const int least = stepArguments(parts.value(0));
                   least >= 0 && parts.size() > least) {
            c.step = parts[0];
            c.args = parts.mid(1);
            c.device = 1;
        } else if (parts.value(0) == QLatin1String("add") && parts.size() == 2) {
            c.add = true;
            c.device = parts[1].toInt();
        } else if (parts.size() >= 5) {
            c.device = parts[0].toInt();
            c.address = parts[1];
            c.mask = parts[2];
            c.gateway = parts[3];
            c.name = parts.mid(4).join(QLatin1Char(' '));
        }
        if (c.device < 1) {
            *error = QStringLiteral("%1:%2: not a case: %3").arg(path).arg(number).arg(raw);
            return {};
        }
        cases << c;
    }
    return cases;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QString dir, password, casesFile, out;
    const QStringList args = QApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--dir"))
            dir = args[i + 1];
        else if (args[i] == QLatin1String("--password"))
            password = args[i + 1];
        else if (args[i] == QLatin1String("--cases"))
            casesFile = args[i + 1];
        else if (args[i] == QLatin1String("--out"))
            out = args[i + 1];
    }
    if (dir.isEmpty() || password.isEmpty() || casesFile.isEmpty() || out.isEmpty() ||
        qEnvironmentVariableIsEmpty("LAB_DIR")) {
        std::fprintf(stderr, "usage (inside scripts/lab): move_trial --dir DIR --password P "
                             "--cases FILE --out DIR\n");
        return 2;
    }
    QString error;
    const QList<Case> cases = readCases(casesFile, &error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "move_trial: %s\n", qPrintable(error));
        return 2;
    }
    AppPaths::setDirectory(dir);
    Timing::setInstance(std::make_shared<ScaledTiming>(
        qEnvironmentVariable("LAB_TIME_SCALE", "1000").toDouble() / 1000.0));

    MoveTrial trial(password, cases, out);
    bool started = false;
    QTimer windowWatch;
    QObject::connect(&windowWatch, &QTimer::timeout, &trial, [&] {
        if (started)
            return;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<MainWindow *>(top); window && window->isVisible()) {
                started = true;
                windowWatch.stop();
                QTimer::singleShot(500, &trial, [&trial, window] { trial.start(window); });
                return;
            }
    });
    windowWatch.start(100);
    const int code = ProgramEntry::run();
    Timing::setInstance(nullptr);
    std::printf("move_trial: %d sent, %d refused; exit code %d%s\n", trial.sent, trial.refused,
                code,
                trial.failure.isEmpty() ? "" : qPrintable(QStringLiteral("; ") + trial.failure));
    return code == 0 && trial.failure.isEmpty() ? 0 : 1;
}
