#pragma once
// Signs > Remote Control...: the MQTT bridge's broker, user and password
// file (mqtt.ini, the user's or, where the window may write it, the
// machine's), a connection test, and the bridge's service. The service box
// is ticked only when the service manager says the bridge runs; a failed
// install says why and takes away what it wrote. Everything that may wait
// on the network or the manager runs off the window's thread, and closing
// the dialog does not wait for it.
#include "signs/mqttservice.h"
#include "signs/mqttsettings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zelta {

class RemoteControlDialog : public QDialog {
    Q_OBJECT
public:
    explicit RemoteControlDialog(QWidget* parent = nullptr);

    // The settings as the fields give them, over what the file holds
    // besides (prefixes, authority, client id). Throws EMqttSettings
    // (or another Exception) saying what is wrong; the password file is
    // read to check it.
    MqttSettings settings(std::string* password = nullptr) const;
    SignPlace place() const;

    // Writes the settings; false, with an error box, when they cannot be.
    bool save();
    void accept() override;

    // Tests a connection with the settings as they stand, on a thread.
    void test_connection();
    bool busy() const;

    QComboBox* place_choice = nullptr; // shown only where the machine's file can be written
    QLineEdit* broker = nullptr;
    QLineEdit* user = nullptr;
    QLineEdit* password_file = nullptr;
    QPushButton* browse = nullptr;
    QPushButton* test = nullptr;
    QLabel* test_said = nullptr;
    QCheckBox* service = nullptr;
    QLabel* service_said = nullptr;

signals:
    void tested();
    void serviceShown(); // the service's state is on the screen

private:
    void load();
    void choose_password_file();
    void service_toggled(bool on);
    // Ticked only when the manager runs the bridge; otherwise why not.
    void show_service(const MqttServiceState& state, const QString& why, bool failed);
    void show_said(QLabel* label, const QString& text, bool failed);
    void update_buttons();

    MqttSettings loaded_; // as the file had them
    QString load_problem_;
    bool testing_ = false;
    bool service_busy_ = false;
};

// Opens the dialog over the window.
void show_remote_control(QWidget* parent);

} // namespace zelta
