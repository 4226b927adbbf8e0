#pragma once
// Stands in for the window's dialogs while it lives: records every error
// box and beep, and answers file dialogs from queued answers (an empty or
// missing answer means cancelled).
#include "app/uiseam.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class FakeUi : public zelta::UiSeam {
public:
    struct Box {
        QString caption;
        QString text;
    };

    FakeUi() { previous_ = zelta::set_ui(this); }
    ~FakeUi() override { zelta::set_ui(previous_); }
    FakeUi(const FakeUi&) = delete;
    FakeUi& operator=(const FakeUi&) = delete;

    std::vector<Box> boxes;
    int beeps = 0;
    QStringList open_answers;  // taken from the front
    QStringList save_answers;
    QStringList open_offered;  // the `start` each dialog was shown with
    QStringList save_offered;
    QString last_filter;
    std::function<int(QDialog&)> on_dialog;
    // Error boxes are also shown for real (modal: something must close them).
    bool real_boxes = false;

    QString get_open_file_name(QWidget*, const QString& filter, const QString& start) override
    {
        last_filter = filter;
        open_offered << start;
        return open_answers.isEmpty() ? QString() : open_answers.takeFirst();
    }
    QString get_save_file_name(QWidget*, const QString& filter, const QString& start) override
    {
        last_filter = filter;
        save_offered << start;
        return save_answers.isEmpty() ? QString() : save_answers.takeFirst();
    }
    void error_beep() override { ++beeps; }
    void error_box(QWidget* parent, const QString& caption, const QString& text) override
    {
        boxes.push_back({caption, text});
        if (real_boxes)
            zelta::qt_ui().error_box(parent, caption, text);
    }
    int run_dialog(QDialog& dialog) override { return on_dialog ? on_dialog(dialog) : int(QDialog::Rejected); }

private:
    zelta::UiSeam* previous_ = nullptr;
};
