#pragma once
// The small cap that shows a keyboard key or shortcut beside a control. Not announced to
// assistive technology: the control beside it carries the meaning.

#include "ui_kit/theme/theme_data.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace tolvu {

class KeyCap : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinWidth = 24;
    static constexpr double kMinHeight = 22;
    static constexpr double kPaddingH = 6;
    static constexpr double kPaddingV = 2;
    static constexpr double kRadius = 6;

    struct Look {
        QColor text;
        QColor background;
        kaldro::Border border;
    };

    explicit KeyCap(const QString &label, bool accent = false, bool onDark = false, bool active = true,
                    QWidget *parent = nullptr);
    void setLabel(const QString &label);
    void setAccent(bool accent);
    void setActive(bool active);
    // The text colour around an on-dark cap (the surface colour when none is given).
    void setSurroundingColor(std::optional<QColor> colour);
    QString label() const { return label_; }

    Look look() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    kaldro::TextStyle textStyle() const;

    QString label_;
    bool accent_;
    bool onDark_;
    bool active_;
    std::optional<QColor> surrounding_;
};

}  // namespace tolvu
