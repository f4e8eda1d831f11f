#pragma once
// Counts the paint events each watched widget receives, so that a test or a
// benchmark can wait for the paint a change brings.

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <map>

namespace test_support {

class PaintCounter : public QObject {
public:
    void watch(QWidget* widget)
    {
        widget->installEventFilter(this);
        counts_[widget] = 0;
    }
    [[nodiscard]] int count(const QWidget* widget) const { return counts_.at(widget); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            const auto it = counts_.find(watched);
            if (it != counts_.end())
                ++it->second;
        }
        return false;
    }

private:
    std::map<const QObject*, int> counts_;
};

} // namespace test_support
