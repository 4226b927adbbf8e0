/*
 * Edits a copy of the signs in memory and writes the user's ones to their file when OK is pressed.
 * entries_ holds the user's signs first and the machine's after them, in step with the rows of
 * list_, so a row number indexes both. Selecting a row loads the fields through selected(), and
 * typing goes back through edited() into the entry and its row. test() tries a port on a worker
 * thread, which queues its result to the dialog's thread; shown_ tells whether that result still
 * belongs to what is selected.
 */
#include "app/signsdialog.h"

#include "app/errorbox.h"
#include "app/heldport.h"
#include "app/uiseam.h"
#include "link/comport.h"
#include "link/serialerrors.h"
#include "view/plaintext.h"

#include <QComboBox>
#include <QFile>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zelta {

SignsDialog::SignsDialog(const QStringList& ports, QWidget* parent) : QDialog(parent), alive_(std::make_shared<bool>(true))
{
    setObjectName(QStringLiteral("SignsDialog"));
    setWindowTitle(tr("Signs"));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("signList"));
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("signName"));
    name_->setMaxLength(kMaxSignNameBytes);
    port_ = new QComboBox(this);
    port_->setObjectName(QStringLiteral("signPort"));
    port_->setEditable(true);
    port_->addItems(ports);
    port_->setToolTip(tr("A serial port, a device path, or a device server: rfc2217://HOST:PORT or tcp://HOST:PORT"));
    add_ = new QPushButton(tr("&Add"), this);
    remove_ = new QPushButton(tr("&Remove"), this);
    test_ = new QPushButton(tr("&Test"), this);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("signStatus"));
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    // Room for the longest result kept whether or not one shows, so that
    // nothing moves under the pointer when it comes.
    status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status_->setFixedHeight(status_->fontMetrics().lineSpacing() * 3 + 2 * status_->margin());
    // Ignored lets a long result wrap to the dialog's width instead of widening it.
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    problems_ = new QLabel(this);
    problems_->setObjectName(QStringLiteral("signProblems"));
    problems_->setTextFormat(Qt::PlainText);
    problems_->setWordWrap(true);
    problems_->hide();

    auto* form = new QFormLayout;
    form->addRow(tr("&Name:"), name_);
    form->addRow(tr("&Port or address:"), port_);
    auto* side = new QVBoxLayout;
    side->addWidget(add_);
    side->addWidget(remove_);
    side->addWidget(test_);
    side->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(list_, 1);
    top->addLayout(side);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(form);
    layout->addWidget(status_);
    layout->addWidget(problems_);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &SignsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SignsDialog::reject);

    std::vector<std::string> problems;
    // The user's file is read first, which gives entries_ its order. Each file has its own try, so
    // one that cannot be read leaves the other's signs listed.
    for (SignPlace place : {SignPlace::User, SignPlace::Machine}) {
        try {
            const SignsFile f = SignsFile::read(place);
            for (const Sign& s : f.signs())
                entries_.push_back({s.name, s.port, place == SignPlace::Machine});
            if (place == SignPlace::User)
                read_ = f.signs();
            problems.insert(problems.end(), f.problems().begin(), f.problems().end());
        } catch (const Exception& e) {
            problems.push_back(e.message());
        }
    }
    if (!problems.empty()) {
        problems_->setText(QString::fromStdString(problems.front()));
        problems_->show();
    }
    fill_list();

    connect(list_, &QListWidget::currentRowChanged, this, &SignsDialog::selected);
    connect(name_, &QLineEdit::textEdited, this, &SignsDialog::edited);
    connect(port_, &QComboBox::currentTextChanged, this, &SignsDialog::edited);
    connect(add_, &QPushButton::clicked, this, [this] {
        QString name = tr("New sign");
        // Counts on from 2 until the name is free: with "New sign" and "New sign 2" taken, the new
        // one is "New sign 3".
        for (int n = 2; std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; }); ++n)
            name = tr("New sign %1").arg(n);
        // Goes in after the last of the user's signs. With two of those and one of the machine's,
        // it gets index 2, the machine's moves to 3, and the count of the user's, now 3, less 1
        // selects row 2.
        entries_.insert(entries_.begin() + std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.machine; }),
                        {name, port_->count() ? port_->itemText(0) : QString::fromLatin1(ComPort::kDefaultPort), false});
        fill_list();
        list_->setCurrentRow(int(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.machine; })) - 1);
        name_->setFocus();
        name_->selectAll();
    });
    connect(remove_, &QPushButton::clicked, this, [this] {
        const int row = list_->currentRow();
        if (row < 0 || entries_[size_t(row)].machine)
            return;
        entries_.erase(entries_.begin() + row);
        fill_list();
        list_->setCurrentRow(std::min(row, list_->count() - 1));
    });
    connect(test_, &QPushButton::clicked, this, &SignsDialog::test);
    if (list_->count())
        list_->setCurrentRow(0);
    else
        selected(-1);
}

// The flag goes first, so a result queued from now on finds it false and touches no widget. The
// join must follow, since destroying a std::thread that is still joinable ends the program. A test
// that is still connecting holds up the closing until it is done.
SignsDialog::~SignsDialog()
{
    *alive_ = false;
    if (tester_.joinable())
        tester_.join();
}

// Rebuilds the rows from entries_, one for each in the same order. The selection goes with the old
// rows, so the callers set the current row afterwards.
void SignsDialog::fill_list()
{
    filling_ = true;
    list_->clear();
    for (const Entry& e : entries_) {
        auto* item = new QListWidgetItem(e.machine ? tr("%1 \u2013 %2 (the machine's)").arg(e.name, e.port)
                                                   : e.name + QStringLiteral(" \u2013 ") + e.port,
                                         list_);
        if (e.machine)
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    }
    filling_ = false;
}

void SignsDialog::selected(int row)
{
    const bool editable = row >= 0 && !entries_[size_t(row)].machine;
    show_result({});
    // setCurrentText() sends currentTextChanged, which is wired to edited(); filling_ makes that
    // return, so loading a sign does not count as editing it.
    filling_ = true;
    name_->setText(row >= 0 ? entries_[size_t(row)].name : QString());
    port_->setCurrentText(row >= 0 ? entries_[size_t(row)].port : QString());
    filling_ = false;
    name_->setEnabled(editable);
    port_->setEnabled(editable);
    remove_->setEnabled(editable);
    test_->setEnabled(row >= 0);
    show_shared_port(row);
}

// The selected sign is kept out of the list it is compared with, or it would clash with itself.
// The property records whether the last check warned, so a check that finds nothing clears the
// label only after one that did.
void SignsDialog::show_shared_port(int row)
{
    if (row < 0)
        return;
    std::vector<Sign> others;
    for (size_t i = 0; i < entries_.size(); ++i)
        if (int(i) != row)
            others.push_back({entries_[i].name, entries_[i].port});
    const Entry& e = entries_[size_t(row)];
    const std::string warning = shared_port_warning(others, e.name, e.port.trimmed());
    if (!warning.empty())
        status_->setText(tr("Warning: %1").arg(QString::fromStdString(warning)));
    else if (status_->property("sharedPort").toBool())
        status_->clear();
    status_->setProperty("sharedPort", !warning.empty());
}

void SignsDialog::edited()
{
    const int row = list_->currentRow();
    if (filling_ || row < 0 || entries_[size_t(row)].machine)
        return;
    show_result({}); // it was another sign's
    Entry& e = entries_[size_t(row)];
    e.name = name_->text();
    e.port = port_->currentText();
    // Only this row's text changes; a refill would drop the selection in the middle of typing.
    if (QListWidgetItem* item = list_->item(row))
        item->setText(e.name + QStringLiteral(" \u2013 ") + e.port);
    show_shared_port(row);
}

void SignsDialog::test()
{
    const int row = list_->currentRow();
    // A joinable thread means that a test is still running or its result is not yet taken in. The
    // disabled button alone does not prevent a second one, since selected() enables it again on a
    // change of row.
    if (row < 0 || tester_.joinable())
        return;
    const QString port = entries_[size_t(row)].port;
    if (window_holds(window_port_, port)) { // opening it again here would find it busy
        show_result(tr("%1: this window holds the port (Connected); untick Connected to test it here.").arg(port));
        emit tested();
        return;
    }
    test_->setEnabled(false);
    show_result(tr("Testing %1...").arg(port));
    // The count at the start goes along with the test. If it was 4 and another row is picked
    // meanwhile, shown_ is 5 when the result comes, and the text is dropped.
    const int shown = shown_;
    // Looking a name up and connecting may take seconds: not on this thread.
    tester_ = std::thread([this, port, shown, alive = alive_] {
        QString said;
        try {
            ComPort p;
            p.setPort(port);
            p.Open();
            p.connectNow();
            p.Close();
            said = tr("%1: opened and closed again: the port answers.").arg(port);
        } catch (const EComPort& e) {
            said = tr("%1: %2").arg(port, QString::fromStdString(serial_error_advice(e)));
        } catch (const Exception& e) {
            said = tr("%1: %2").arg(port, QString::fromStdString(e.message()));
        }
        QMetaObject::invokeMethod(this, [this, said, shown, alive] {
            if (!*alive)
                return;
            // Done even when the text is dropped: the thread has only to end after queuing this,
            // and until it is joined test() starts no other.
            tester_.join();
            if (shown == shown_)
                show_result(said);
            test_->setEnabled(list_->currentRow() >= 0);
            emit tested();
        }, Qt::QueuedConnection);
    });
}

void SignsDialog::show_result(const QString& text)
{
    if (text.isEmpty())
        ++shown_;
    status_->setText(text);
    status_->setToolTip(plain_tooltip(text)); // where it is longer than its room
}

void SignsDialog::accept()
{
    try {
        SignsFile::edit(SignPlace::User, [&](SignsFile& file) {
            const auto same = [](const Sign& a, const Sign& b) { return a.name == b.name && a.port == b.port; };
            // Compared in order and over the full length, so a sign added, removed or moved counts
            // as a change too. read_ takes the file's present signs before the throw, so the next
            // OK finds them equal unless the file has changed yet again.
            if (!std::equal(file.signs().begin(), file.signs().end(), read_.begin(), read_.end(), same)) {
                read_ = file.signs();
                throw Exception(tr("%1 was changed by another program while this dialog was open. Nothing was saved, "
                                   "and your changes are still here: press OK again to write them over the other program's.")
                                    .arg(QFile::decodeName(file.path()))
                                    .toStdString());
            }
            // Every sign of the user's written anew, in the list's order (a
            // rename may take a name another sign gives up).
            std::vector<QString> old;
            // The names are copied out first, so that the removals do not walk the list they are
            // shortening.
            for (const Sign& s : file.signs())
                old.push_back(s.name);
            for (const QString& name : old)
                file.remove(name);
            for (const Entry& e : entries_)
                if (!e.machine)
                    file.add(e.name.trimmed(), e.port.trimmed());
        });
    } catch (const Exception& e) {
        ui().error_box(this, application_title(), QString::fromStdString(e.message()));
        return;
    }
    QDialog::accept();
}

} // namespace zelta
