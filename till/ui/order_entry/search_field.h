#pragma once
// The menu search field of the main till screen. Plain form (tablet arrangement, compact
// layout): a field with a search icon and the short hint. Computer form: larger bold text, and,
// when wide enough, the "Enter" and "Esc" key caps with what they do; the longer hint only on a
// still wider field. The screen's key handler sees every key press first.

#include <QString>
#include <QWidget>

#include <functional>

class QKeyEvent;
class QLineEdit;

namespace kaldro {
class KaldroText;
}

namespace tolvu {

class KeyCap;
class TillInputBox;

class SearchField : public QWidget {
    Q_OBJECT
public:
    // Widths (before the text scale) from which the key hints, and the longer hint, show.
    static constexpr double kHintsFrom = 520;
    static constexpr double kLongHintFrom = 720;

    explicit SearchField(std::function<void(QString)> changed, QWidget *parent = nullptr);

    QLineEdit *edit() const { return edit_; }
    void setComputer(bool computer);
    bool computer() const { return computer_; }
    bool hintsShown() const;
    // A key press goes to the handler before the field; true: the field does not see it.
    void setKeyHandler(std::function<bool(QKeyEvent &)> handler) { keys_ = std::move(handler); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refit();
    void restyle();

    std::function<bool(QKeyEvent &)> keys_;
    bool computer_ = false;
    TillInputBox *box_;
    QLineEdit *edit_;
    QWidget *hints_;
    KeyCap *enterCap_;
    KeyCap *escCap_;
    kaldro::KaldroText *enterText_;
    kaldro::KaldroText *escText_;
};

}  // namespace tolvu
