#pragma once
// A card of label and value rows about the running app and the person using it. Rows without
// a value are left out; the app's version is added on its own when an update scope is around.

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <optional>

namespace kaldro {

class KaldroText;

class KaldroAboutCard : public QWidget {
    Q_OBJECT
public:
    using Row = QPair<QString, std::optional<QString>>;

    static constexpr double kSideBySideWidth = 340;  // × text scale
    static constexpr double kLabelColumn = 112;      // × text scale
    static constexpr int kPaddingH = 16;
    static constexpr int kPaddingV = 12;
    static constexpr int kColumnGap = 12;
    static constexpr int kStackGap = 2;
    static constexpr double kRadius = 16;

    explicit KaldroAboutCard(QList<Row> rows, QWidget *parent = nullptr);

    // The rows shown: label and trimmed value, the version row last.
    QList<QPair<QString, QString>> shownRows() const;
    // Whether labels stand beside their values at the card's width.
    bool sideBySide() const { return sideBySideAt(width()); }
    bool sideBySideAt(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Shown {
        KaldroText *label;
        KaldroText *value;
    };
    void addRow(const QString &label, const QString &value);
    void syncVersion();
    // Lays the rows out for the width (moving them when apply); the height they take.
    int arrange(int width, bool apply);

    QList<Shown> rows_;
    std::optional<Shown> version_;
};

}  // namespace kaldro
