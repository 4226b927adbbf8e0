/*
 * Edits the MQTT bridge's settings for the user's or the machine's signs, tests the connection,
 * and installs or removes the bridge as a service. load() fills the fields from the stored
 * settings; settings() turns the fields back into a checked set, for both save() and
 * test_connection(). Slow work goes through run_off_thread: the worker uses copies of what it
 * needs and returns a closure that updates the widgets. testing_ and service_busy_ mark work under
 * way, and accept(), test_connection() and service_toggled() return at once while either is set.
 * Off-thread service work ends in show_service(), which sets the checkbox to what runs and emits
 * serviceShown.
 */
#include "app/remotecontrol.h"

#include "app/heldport.h"
#include "app/offthread.h"
#include "app/uiseam.h"
#include "signs/mqttclient.h"
#include "signs/mqttservice.h"
#include "signs/signs.h"
#include "view/plaintext.h"
#include "view/warningmark.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <unistd.h>

namespace zelta {

namespace {

// Long enough for a broker across the Internet, short enough to wait for.
constexpr int kTestBoundMs = 5000;

// Whether this window may write the machine's settings (as root, or where
// the machine's folder is given to the user).
bool machine_writable()
{
    // The folder may not be there yet, so the nearest existing one above it is asked, being where
    // it would be created: for /a/b/c with just /a present, that is /a. The comparison of paths
    // ends the climb when a folder is its own parent.
    QFileInfo at(QFile::decodeName(config_folder(SignPlace::Machine)));
    while (!at.exists() && !at.isRoot() && at.absolutePath() != at.absoluteFilePath())
        at = QFileInfo(at.absolutePath());
    return at.isDir() && ::access(QFile::encodeName(at.absoluteFilePath()).constData(), W_OK) == 0;
}

QString file_name(const QByteArray& path) { return QFile::decodeName(path.mid(path.lastIndexOf('/') + 1)); }

} // namespace

RemoteControlDialog::RemoteControlDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RemoteControlDialog"));
    setWindowTitle(tr("Remote Control"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(tr("Phones, tills and home automation set the signs' texts through an MQTT broker; "
                                "the bridge keeps this computer's signs on it."),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* fields = new QFormLayout;
    // Made even when it is not offered: hidden, it stays at index 0 and place() answers User.
    // place() relies on the order of the two items.
    place_choice = new QComboBox(this);
    place_choice->addItem(tr("My signs (this user's settings)"));
    place_choice->addItem(tr("The machine's signs (for every user)"));
    if (machine_writable())
        fields->addRow(tr("&Settings of:"), place_choice);
    else
        place_choice->hide();
    broker = new QLineEdit(this);
    broker->setPlaceholderText(tr("mqtt://HOST[:PORT] or mqtts://HOST[:PORT]"));
    fields->addRow(tr("&Broker:"), broker);
    user = new QLineEdit(this);
    fields->addRow(tr("&User:"), user);
    auto* password_row = new QHBoxLayout;
    password_file = new QLineEdit(this);
    password_file->setPlaceholderText(tr("a file only you can read (chmod 600), its first line the password"));
    browse = new QPushButton(tr("Br&owse..."), this);
    password_row->addWidget(password_file, 1);
    password_row->addWidget(browse);
    auto* password_label = new QLabel(tr("&Password file:"), this);
    password_label->setBuddy(password_file);
    fields->addRow(password_label, password_row);
    layout->addLayout(fields);

    auto* test_row = new QHBoxLayout;
    test = new QPushButton(tr("&Test Connection"), this);
    test_said = new QLabel(this);
    // The label shows messages from elsewhere, which must not be read as markup.
    test_said->setTextFormat(Qt::PlainText);
    test_said->setWordWrap(true);
    test_row->addWidget(test, 0, Qt::AlignTop);
    test_row->addWidget(test_said, 1);
    layout->addLayout(test_row);

    service = new QCheckBox(tr("&Run the bridge as a service"), this);
    service_said = new QLabel(this);
    service_said->setTextFormat(Qt::PlainText);
    service_said->setWordWrap(true);
    layout->addSpacing(6);
    layout->addWidget(service);
    layout->addWidget(service_said);
    layout->addStretch(1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &RemoteControlDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, &RemoteControlDialog::choose_password_file);
    connect(test, &QPushButton::clicked, this, &RemoteControlDialog::test_connection);
    // toggled also fires on setChecked(), so code that merely shows a state blocks the checkbox's
    // signals first.
    connect(service, &QCheckBox::toggled, this, &RemoteControlDialog::service_toggled);
    // Connected after the items are added: the first addItem() changes the index from -1 to 0 and
    // would call load() before the other widgets exist.
    connect(place_choice, &QComboBox::currentIndexChanged, this, &RemoteControlDialog::load);
    load();
}

SignPlace RemoteControlDialog::place() const
{
    return place_choice->currentIndex() == 1 ? SignPlace::Machine : SignPlace::User;
}

void RemoteControlDialog::load()
{
    // Starts from defaults, so that a failed read does not leave the other place's settings in
    // loaded_.
    loaded_ = MqttSettings{};
    load_problem_.clear();
    try {
        loaded_ = read_mqtt_settings(place());
    } catch (const Exception& e) {
        // The bridge cannot start with it either: OK writes it anew, and says so first.
        load_problem_ = tr("%1\nOK writes the file anew from these fields; its other settings go back to their defaults.")
                            .arg(QString::fromStdString(e.message()));
    }
    broker->setText(loaded_.broker);
    user->setText(loaded_.user);
    password_file->setText(QFile::decodeName(loaded_.password_file));
    show_said(test_said, load_problem_, !load_problem_.isEmpty());
    // What runs is the manager's to say; asked off this thread.
    service_busy_ = true;
    show_said(service_said, tr("Asking the service manager..."), false);
    // service_busy_ holds the buttons off until show_service() clears it.
    update_buttons();
    // Read here, since the worker must not touch widgets.
    const bool system = place() == SignPlace::Machine;
    run_off_thread(this, [this, system] {
        // std::function has to be copyable; the shared pointer lets its copies share one state.
        auto state = std::make_shared<MqttServiceState>(read_mqtt_service_state(system));
        return std::function<void()>([this, state] { show_service(*state, QString(), false); });
    });
}

MqttSettings RemoteControlDialog::settings(std::string* password) const
{
    // Starting from loaded_ carries along the settings that have no field here.
    MqttSettings s = loaded_;
    s.broker = broker->text().trimmed();
    s.user = user->text().trimmed();
    s.password_file = QFile::encodeName(password_file->text().trimmed());
    if (!s.password_file.isEmpty() && !QDir::isAbsolutePath(QFile::decodeName(s.password_file)))
        throw EMqttSettings(QCoreApplication::translate("zelta::RemoteControlDialog",
                                                        "Give the password file's whole path, from \"/\" on: the bridge "
                                                        "does not start in this window's folder.")
                                .toStdString());
    if (s.broker.isEmpty())
        throw EMqttSettings(QCoreApplication::translate("zelta::RemoteControlDialog",
                                                        "Give the broker, as mqtt://HOST or mqtts://HOST (a port after \":\").")
                                .toStdString());
    check_mqtt_settings(s);
    if (!s.password_file.isEmpty()) {
        // Read even when the caller wants no password, so that a file which read_password_file()
        // refuses by throwing stops a save too. Without a password file the caller's string is
        // left as it was.
        const std::string read = read_password_file(s.password_file);
        if (password)
            *password = read;
    }
    return s;
}

bool RemoteControlDialog::save()
{
    try {
        write_mqtt_settings(place(), settings());
        // Read back, so that accept() compares the fields with what is now stored.
        loaded_ = read_mqtt_settings(place());
        load_problem_.clear();
        return true;
    } catch (const Exception& e) {
        ui().error_box(this, tr("Remote Control"), tr("The settings are not saved: %1").arg(QString::fromStdString(e.message())));
        return false;
    }
}

void RemoteControlDialog::accept()
{
    // Until the service manager has answered, the checkbox may not show what runs, and the steps
    // below depend on it.
    if (busy())
        return;
    const MqttSettings before = loaded_;
    // Compared as settings() would store them, trimmed: a stray space is no change. Settings that
    // could not be read count as changed, so that OK rewrites them.
    const bool changed = before.broker != broker->text().trimmed() || before.user != user->text().trimmed()
                         || QFile::decodeName(before.password_file) != password_file->text().trimmed()
                         || !load_problem_.isEmpty();
    if (!changed) {
        QDialog::accept();
        return;
    }
    if (!save())
        return;
    if (!service->isChecked()) {
        QDialog::accept();
        return;
    }
    // The running bridge reads its settings once: started again, it takes the new ones.
    service_toggled(true);
    // The result comes later, through show_service(), which sets the checkbox before it emits:
    // still checked means that the bridge runs and the dialog closes, otherwise it stays open with
    // the reason shown.
    connect(this, &RemoteControlDialog::serviceShown, this, [this] {
        if (service->isChecked())
            QDialog::accept();
    }, Qt::SingleShotConnection);
}

// Two flags, as each kind of work clears its own when its closure runs.
bool RemoteControlDialog::busy() const { return testing_ || service_busy_; }

void RemoteControlDialog::update_buttons()
{
    test->setEnabled(!busy());
    service->setEnabled(!busy());
    place_choice->setEnabled(!busy());
}

void RemoteControlDialog::show_said(QLabel* label, const QString& text, bool failed)
{
    label->setText(text);
    label->setToolTip(plain_tooltip(text));
    // Taken anew from the dialog, so the colour of an earlier failure does not stay on the label.
    QPalette p = palette();
    if (failed)
        p.setColor(QPalette::WindowText, error_colour());
    label->setPalette(p);
}

void RemoteControlDialog::choose_password_file()
{
    const QString start = password_file->text().trimmed().isEmpty() ? QDir::homePath() : password_file->text().trimmed();
    const QString chosen = ui().get_open_file_name(this, tr("All files (*)"), start);
    if (!chosen.isEmpty())
        password_file->setText(chosen);
}

void RemoteControlDialog::test_connection()
{
    if (busy())
        return;
    MqttSettings s;
    std::string password;
    try {
        s = settings(&password);
    } catch (const Exception& e) {
        show_said(test_said, QString::fromStdString(e.message()), true);
        // Sent on refusal as well, so that a listener sees the end of the test either way.
        emit tested();
        return;
    }
    testing_ = true;
    update_buttons();
    show_said(test_said, tr("Connecting to %1...").arg(s.broker), false);
    // s and password are copied: this method returns before the test ends, and the fields can be
    // edited meanwhile.
    run_off_thread(this, [this, s, password] {
        const MqttTestResult r = test_mqtt_connection(s, password, kTestBoundMs);
        return [this, r] {
            testing_ = false;
            show_said(test_said, QString::fromStdString(r.said), !r.connected);
            update_buttons();
            emit tested();
        };
    });
}

void RemoteControlDialog::service_toggled(bool on)
{
    if (busy())
        return;
    const bool system = place() == SignPlace::Machine;
    // Saved first, because the bridge reads its settings when it starts. Switching off saves
    // nothing.
    if (on && !save()) {
        // Unblocked, unticking the box would call this method again with on false and start a
        // removal.
        const QSignalBlocker block(service);
        service->setChecked(false);
        emit serviceShown();
        return;
    }
    const QByteArray program = QFile::encodeName(zeltactl_program());
    if (on && program.isEmpty()) {
        const QSignalBlocker block(service);
        service->setChecked(false);
        show_said(service_said, tr("Not running: zeltactl, which runs the bridge, was not found beside the program or on PATH."), true);
        emit serviceShown();
        return;
    }
    service_busy_ = true;
    update_buttons();
    show_said(service_said, on ? tr("Installing the bridge's service...") : tr("Removing the bridge's service..."), false);
    run_off_thread(this, [this, on, system, program] {
        QString said;
        bool failed = false;
        if (on) {
            UnitFile unit;
            try {
                unit = planned_mqtt_unit(system, program);
            } catch (const Exception& e) {
                // Refused before anything was written: what is installed stays.
                auto shown = std::make_shared<MqttServiceState>(read_mqtt_service_state(system));
                return std::function<void()>([this, shown, why = QString::fromStdString(e.message())] {
                    show_service(*shown, why, true);
                });
            }
            try {
                install_mqtt_service(unit, system);
            } catch (const Exception& e) {
                // No verdict yet: the state read below decides whether the install failed.
                said = QString::fromStdString(e.message());
            }
        } else {
            try {
                QStringList names;
                for (const QByteArray& path : uninstall_mqtt_service(system))
                    names << file_name(path);
                if (!names.isEmpty())
                    said = tr("removed %1").arg(names.join(QLatin1String(", ")));
            } catch (const Exception& e) {
                said = QString::fromStdString(e.message());
                failed = true;
            }
        }
        // Asked again whatever happened, since the manager's answer counts and not the lack of an
        // exception: an install can finish without the bridge running.
        MqttServiceState state = read_mqtt_service_state(system);
        if (on && !state.runs()) {
            // Half an install runs nothing: take it away, so that nothing claims to run.
            if (said.isEmpty())
                said = QString::fromStdString(state.missing());
            try {
                uninstall_mqtt_service(system);
            } catch (const Exception&) {
                // the reason above is the one that matters
            }
            // The removal has changed the state that is to be shown.
            state = read_mqtt_service_state(system);
            failed = true;
        }
        auto shown = std::make_shared<MqttServiceState>(std::move(state));
        return std::function<void()>([this, shown, said, failed] { show_service(*shown, said, failed); });
    });
}

void RemoteControlDialog::show_service(const MqttServiceState& state, const QString& why, bool failed)
{
    service_busy_ = false;
    {
        // Setting the box here reports a state; with signals on it would install or remove the
        // service.
        const QSignalBlocker block(service);
        service->setChecked(state.runs());
    }
    if (state.runs()) {
        QString text = tr("Running: the bridge keeps the signs on the broker.");
        // A user's service without lingering ends with the login session; the machine's does not
        // depend on one.
        if (!state.system && !state.lingers)
            text += QLatin1Char('\n')
                    + tr("The bridge stops at logout: lingering is off (to keep it running, as root: loginctl enable-linger %1).")
                          .arg(unattended_user());
        show_said(service_said, text, false);
    } else {
        // The caller's reason goes first; without one, an installed service that does not run says
        // what it lacks. Nothing installed and no reason is the plain off state.
        QString reason = why;
        if (reason.isEmpty() && state.installed())
            reason = QString::fromStdString(state.missing());
        // A reason "no broker." becomes "Not running: no broker." with one full stop.
        while (reason.endsWith(QLatin1Char('.')))
            reason.chop(1); // the sentence's own full stop follows
        show_said(service_said,
                  reason.isEmpty() ? tr("Not running: the signs answer to nobody outside this computer.")
                                   : tr("Not running: %1.").arg(reason),
                  failed || state.installed());
    }
    update_buttons();
    // Comes last, since the handler set in accept() reads the checkbox and may close the dialog.
    emit serviceShown();
}

void show_remote_control(QWidget* parent)
{
    RemoteControlDialog dialog(parent);
    dialog.resize(620, dialog.sizeHint().height());
    // The dialog lives on the stack, so run_dialog() must not return before it has closed.
    ui().run_dialog(dialog);
}

} // namespace zelta
