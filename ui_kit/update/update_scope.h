#pragma once
// What the user sees of the self-update: the scope the root view lays around every screen
// (test-server bar, update bar, content, and the required-update and launch overlays over
// all of it), and KaldroUpdateBusy, by which a screen holds the updater while it is busy.
// Nothing here keeps state of its own: every sync() reads the controller.

#include "ui_kit/update/kaldro_update.h"

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QVariantAnimation;
class QVBoxLayout;

namespace kaldro {

class KaldroButton;
class KaldroIconView;
class KaldroText;

// An endless progress line; it stands still when motion is reduced.
class KaldroProgressLine : public QWidget {
    Q_OBJECT
public:
    explicit KaldroProgressLine(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {120, 4}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation *sweep_;
};

class KaldroTestServerBar : public QWidget {
    Q_OBJECT
public:
    explicit KaldroTestServerBar(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    KaldroText *text_;
};

class KaldroUpdateBar : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRowWidth = 520;
    explicit KaldroUpdateBar(KaldroUpdate *update, QWidget *parent = nullptr);
    void setUpdate(KaldroUpdate *update);
    void sync();
    // Message and buttons share one row (at this width).
    bool isRow() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QPointer<KaldroUpdate> update_;
    QVBoxLayout *column_;
    QHBoxLayout *top_;
    QHBoxLayout *bottom_;
    QWidget *buttons_;
    KaldroText *message_;
    KaldroProgressLine *progress_;
    KaldroButton *action_;
    KaldroButton *later_;
    bool row_ = true;
};

// The shared look of both overlays: an opaque page with a centred column at most 480 wide.
class KaldroUpdateFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 480;
    explicit KaldroUpdateFrame(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    KaldroText *addBody(const QString &key);
    QVBoxLayout *body() const { return body_; }
    QVBoxLayout *buttons() const { return buttons_; }
    KaldroText *title() const { return title_; }

private:
    KaldroText *title_;
    QVBoxLayout *body_;
    QVBoxLayout *buttons_;
};

class KaldroUpdateRequired : public KaldroUpdateFrame {
    Q_OBJECT
public:
    explicit KaldroUpdateRequired(KaldroUpdate *update, QWidget *parent = nullptr);
    void setUpdate(KaldroUpdate *update);
    void sync();

private:
    QPointer<KaldroUpdate> update_;
    KaldroText *text_;
    KaldroText *versions_;
    KaldroText *how_;
    KaldroText *downloadFailed_;
    KaldroText *busy_;
    KaldroProgressLine *progress_;
    KaldroButton *install_;
    KaldroButton *check_;
};

class KaldroUpdateLaunch : public KaldroUpdateFrame {
    Q_OBJECT
public:
    explicit KaldroUpdateLaunch(QWidget *parent = nullptr);
    void sync();

private:
    KaldroText *text_;
};

class KaldroUpdateScope : public QWidget {
    Q_OBJECT
public:
    KaldroUpdateScope(KaldroUpdate *update, QWidget *child, QWidget *parent = nullptr);

    // The controller of the nearest enclosing scope, or nothing.
    static KaldroUpdate *maybeOf(const QWidget *widget);
    static KaldroUpdateScope *scopeOf(const QWidget *widget);

    KaldroUpdate *update() const { return update_; }
    void setUpdate(KaldroUpdate *update);
    QWidget *child() const { return child_; }
    // The overlay shown now: the launch screen, the required-update screen, or nothing.
    QWidget *overlay() const;
    void sync();

Q_SIGNALS:
    void updateReplaced();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    KaldroUpdateRequired *requiredScreen();
    KaldroUpdateLaunch *launchScreen();

    QPointer<KaldroUpdate> update_;
    QMetaObject::Connection listening_;
    QWidget *base_;
    QPointer<QWidget> child_;
    KaldroTestServerBar *testBar_;
    KaldroUpdateBar *bar_;
    KaldroUpdateRequired *required_ = nullptr;
    KaldroUpdateLaunch *launch_ = nullptr;
};

// Shows its child unchanged and holds the enclosing scope's updater while busy.
class KaldroUpdateBusy : public QWidget {
    Q_OBJECT
public:
    KaldroUpdateBusy(bool busy, QWidget *child, QWidget *parent = nullptr);
    ~KaldroUpdateBusy() override;
    void setBusy(bool busy);
    bool busy() const { return busy_; }
    bool holding() const { return holding_; }

protected:
    bool event(QEvent *event) override;

private:
    void follow();
    void settle();

    bool busy_;
    bool holding_ = false;
    QPointer<KaldroUpdate> held_;
    QPointer<KaldroUpdateScope> scope_;
    QMetaObject::Connection scopeReplaced_;
};

}  // namespace kaldro
