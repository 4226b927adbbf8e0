#pragma once
// Child widgets that keep their distances to the anchored edges of their
// parent. A widget is placed at its designed rectangle for the parent's
// designed size; an anchored edge keeps its distance to the same edge of the
// parent, a side with neither edge anchored keeps its size and its distance
// to the left or top.
#include <QObject>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <vector>

class AnchorLayout : public QObject {
public:
    AnchorLayout(QWidget* parent, QSize designed);

    void add(QWidget* child, QRect designed, Qt::Edges anchors = Qt::LeftEdge | Qt::TopEdge);
    // Moves a child's designed rectangle (its anchors stay) and places it.
    void set_designed(QWidget* child, QRect designed);
    // Places every child for the parent's current size.
    void apply();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QWidget* child;
        QRect designed;
        Qt::Edges anchors;
    };
    QWidget* parent_;
    QSize designed_;
    std::vector<Entry> entries_;
};
