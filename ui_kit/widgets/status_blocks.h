#pragma once
// The passive blocks every screen tells state and groups content with: badges, notices,
// pills and counts in the five status colours; neutral tags, cards, section labels and
// notes; the attention callout; the load-failed block; the width limit of forms; and the
// link states the brand logo shows. None keeps state; texts are plain text.

#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/theme_data.h"
#include "ui_kit/widgets/kaldro_icon.h"

#include <QLayout>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace kaldro {

class KaldroButton;
class KaldroIconView;
class KaldroText;

enum class KaldroStatus { attention, info, problem, neutral, success };
const StatusColors &statusColors(const KaldroTheme &theme, KaldroStatus status);

// The link states of the brand logo, with their labels.
enum class KaldroLink { online, syncing, lost };
QString kaldroLinkLabel(KaldroLink link);

// A rounded box drawn from the theme; its content sits in its layout's margins.
class KaldroBox : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QColor fill;
        double radius = 0;
        Border border = {};  // none unless named
    };
    using LookOf = std::function<Look(const ThemeData &)>;
    explicit KaldroBox(LookOf look, QWidget *parent = nullptr);
    void setLook(LookOf look);
    Look look() const;
    QSize sizeHint() const override { return QWidget::sizeHint().expandedTo(minimumSize()); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LookOf look_;
};

class StatusBadge : public KaldroBox {
    Q_OBJECT
public:
    StatusBadge(KaldroStatus status, const QString &text, KaldroIcon icon = {}, QWidget *parent = nullptr);
    void setStatus(KaldroStatus status);
    void setText(const QString &text);
    KaldroStatus status() const { return status_; }
    KaldroText *label() const { return text_; }

private:
    KaldroStatus status_;
    KaldroIconView *icon_ = nullptr;
    KaldroText *text_;
};

class KaldroNotice : public KaldroBox {
    Q_OBJECT
public:
    KaldroNotice(KaldroStatus status, const QString &title, const std::optional<QString> &text = std::nullopt,
                 KaldroIcon icon = {}, QWidget *action = nullptr, QWidget *parent = nullptr);
    void setTitle(const QString &title);
    void setText(const std::optional<QString> &text);
    KaldroStatus status() const { return status_; }

private:
    KaldroStatus status_;
    KaldroText *title_;
    KaldroText *text_;
};

class KaldroPill : public KaldroBox {
    Q_OBJECT
public:
    KaldroPill(const QString &text, KaldroStatus status, QWidget *parent = nullptr);
    void setText(const QString &text);
    void setStatus(KaldroStatus status);

private:
    KaldroStatus status_;
    KaldroText *text_;
};

class KaldroCount : public KaldroBox {
    Q_OBJECT
public:
    explicit KaldroCount(int count, QWidget *parent = nullptr);
    void setCount(int count);
    int count() const { return count_; }

private:
    int count_;
    KaldroText *text_;
};

class KaldroTag : public KaldroBox {
    Q_OBJECT
public:
    explicit KaldroTag(const QString &text, QWidget *parent = nullptr);
    void setText(const QString &text);

private:
    KaldroText *text_;
};

// A surface card with a hairline; it does not clip its content.
class KaldroCard : public KaldroBox {
    Q_OBJECT
public:
    explicit KaldroCard(QWidget *child = nullptr, QMargins padding = QMargins(14, 14, 14, 14), QWidget *parent = nullptr);
    void setChild(QWidget *child);
    QWidget *child() const { return child_; }

private:
    QPointer<QWidget> child_;
};

class KaldroSectionLabel : public QWidget {
    Q_OBJECT
public:
    explicit KaldroSectionLabel(const QString &text, QWidget *parent = nullptr);
    void setText(const QString &text);

private:
    KaldroText *text_;
};

class KaldroCallout : public KaldroBox {
    Q_OBJECT
public:
    explicit KaldroCallout(const QString &title, KaldroStatus status = KaldroStatus::attention, QWidget *parent = nullptr);
    void setTitle(const QString &title);

private:
    KaldroStatus status_;
    KaldroText *title_;
};

class KaldroNote : public KaldroBox {
    Q_OBJECT
public:
    explicit KaldroNote(const QString &text, QWidget *parent = nullptr);
    void setText(const QString &text);

private:
    KaldroText *text_;
};

// An icon, a title, a text and an action, centred in the space it has and scrolling when
// that is too small.
class StateBlock : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 440;
    StateBlock(KaldroIcon icon, const QString &title, const QString &text, QWidget *action = nullptr,
               QWidget *parent = nullptr);
    void setTitle(const QString &title);
    void setText(const QString &text);
    QScrollArea *scrollArea() const { return area_; }

private:
    QScrollArea *area_;
    KaldroText *title_;
    KaldroText *text_;
};

// The shared "load failed" heading, what failed, and a retry button that carries retryKey.
class KaldroLoadError : public StateBlock {
    Q_OBJECT
public:
    KaldroLoadError(const QString &text, std::function<void()> onRetry, const QString &retryKey,
                    QWidget *parent = nullptr);
    KaldroButton *retryButton() const { return retry_; }

private:
    KaldroLoadError(const QString &text, std::function<void()> onRetry, const QString &retryKey, KaldroButton *retry,
                    QWidget *parent);
    KaldroButton *retry_;
};

// The child at most maxWidth wide, at the top left of the space.
class KaldroFormWidth : public QWidget {
    Q_OBJECT
public:
    explicit KaldroFormWidth(QWidget *child, double maxWidth = 720, QWidget *parent = nullptr);
    QWidget *child() const { return child_; }

private:
    class Layout;
    QPointer<QWidget> child_;
};

}  // namespace kaldro
