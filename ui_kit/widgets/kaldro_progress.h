#pragma once
// A circular progress indicator in the theme's progress colours; it turns unless motion is
// reduced. And the page that shows one in its middle while something loads.

#include <QString>
#include <QWidget>

namespace kaldro {

class KaldroCircularProgress final : public QWidget {
public:
    explicit KaldroCircularProgress(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int angle_ = 0;
};

// An empty page with the indicator in its middle, keyed.
QWidget *kaldroProgressPage(const QString &key);

}  // namespace kaldro
