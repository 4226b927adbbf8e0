#pragma once
// Signs...: the user's signs, edited in place and written when OK is
// pressed (the machine's are listed too, greyed: they are root's to edit).
// Add, Remove, a name and a port or address for the selected sign, and
// Test, which opens the port or connection and closes it again, on a
// thread of its own, and says what happened.
#include "signs/signs.h"

#include <QDialog>
#include <QStringList>

#include <memory>
#include <thread>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace zelta {

class SignsDialog : public QDialog {
    Q_OBJECT
public:
    // ports: the chooser's local ports, offered in the port field.
    SignsDialog(const QStringList& ports, QWidget* parent = nullptr);
    ~SignsDialog() override;

    QListWidget* list() const { return list_; }
    QLineEdit* nameEdit() const { return name_; }
    QComboBox* portEdit() const { return port_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* removeButton() const { return remove_; }
    QPushButton* testButton() const { return test_; }
    QLabel* status() const { return status_; }

    // The port the window holds (Connected), or empty: Test names the
    // window as its holder.
    void setWindowPort(const QString& port) { window_port_ = port; }

    // Writes the user's signs file; on failure says why and stays open, as
    // it does when another program changed the file since it was read (the
    // next OK writes over that change).
    void accept() override;

signals:
    void tested();

private:
    struct Entry {
        QString name;
        QString port;
        bool machine = false;
    };
    void fill_list();
    void selected(int row);
    void edited();
    void test();
    // Test's line: a result, or empty (which drops a result still to come).
    void show_result(const QString& text);

    void show_shared_port(int row);

    std::vector<Entry> entries_;
    // The user's signs as last read from the file, to tell another
    // program's change to it at saving.
    std::vector<Sign> read_;
    QListWidget* list_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* port_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* test_ = nullptr;
    QLabel* status_ = nullptr;   // Test's result, on a line of its own
    QLabel* problems_ = nullptr; // what could not be read
    int shown_ = 0;              // counts selections and edits: a result for an earlier one is dropped
    QString window_port_;
    std::thread tester_;
    std::shared_ptr<bool> alive_;
    bool filling_ = false;
};

} // namespace zelta
