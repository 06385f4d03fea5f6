/*
 * Runs the page that turns a second factor on or off, with the requests behind it. One column
 * holds a box per stage; stage_ picks which is seen, and sync derives what is visible and enabled
 * from stage_, busy_, status_ and the two errors. User actions that need the server go through
 * run, which raises busy_ and passes the work to ended. The work waits for the reply, checks that
 * the page still exists and sets the next stage; ended then lowers busy_ and calls sync. Loading
 * the status has its own path and its own error.
 */
#include "ui_kit/widgets/kaldro_second_factor.h"

#include "ui_kit/connect/kaldro_entry.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/theme/motion.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_code_field.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_input.h"
#include "ui_kit/widgets/kaldro_totp_setup.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace kaldro {

namespace {

QJsonObject objectOf(const QJsonValue &value, const char *what) {
    if (!value.isObject()) throw KaldroFormatError(QString::fromLatin1(what));
    return value.toObject();
}

// The function object is a by-value parameter, so the coroutine frame owns a copy. The task
// therefore does not depend on the KaldroCoreSecondFactor it was started from, which may be gone
// when the reply comes. The other three request coroutines follow the same rule.
QCoro::Task<QJsonObject> statusAt(KaldroCoreSecondFactor::Get get) {
    const QJsonValue reply = co_await get(QString::fromLatin1(KaldroCoreSecondFactor::kStatusPath), std::nullopt);
    co_return objectOf(reply, "status");
}

QCoro::Task<KaldroTotpSetup> setupAt(KaldroCoreSecondFactor::Post post) {
    const QJsonValue reply = co_await post(QString::fromLatin1(KaldroCoreSecondFactor::kSetupPath), QJsonObject());
    co_return KaldroTotpSetup::fromJson(objectOf(reply, "setup"));
}

// One entry that is not a string rejects the whole list, so a partial set of codes is never
// returned. An empty array passes as an empty list.
QStringList backupCodesOf(const QJsonValue &reply) {
    const QJsonValue codes = objectOf(reply, "confirm").value(QLatin1StringView("backupCodes"));
    if (!codes.isArray()) throw KaldroFormatError(QStringLiteral("backupCodes"));
    QStringList out;
    for (const QJsonValue &each : codes.toArray()) {
        if (!each.isString()) throw KaldroFormatError(QStringLiteral("backupCodes"));
        out.append(each.toString());
    }
    return out;
}

QJsonObject codeBody(const QString &code) { return QJsonObject{{QStringLiteral("code"), code}}; }

QCoro::Task<QStringList> confirmAt(KaldroCoreSecondFactor::Post post, QString code) {
    const QJsonValue reply = co_await post(QString::fromLatin1(KaldroCoreSecondFactor::kConfirmPath), codeBody(code));
    co_return backupCodesOf(reply);
}

QJsonObject disableBody(const QString &password, const QString &code) {
    return QJsonObject{{QStringLiteral("password"), password}, {QStringLiteral("code"), code}};
}

// The reply is dropped whatever its shape: only an exception from post counts as failure.
QCoro::Task<void> disableAt(KaldroCoreSecondFactor::Post post, QString password, QString code) {
    co_await post(QString::fromLatin1(KaldroCoreSecondFactor::kDisablePath), disableBody(password, code));
}

KaldroIcon backIcon() { return KaldroIcon::fromPath("M20 11H7.83l5.59-5.59L12 4l-8 8 8 8 1.41-1.41L7.83 13H20v-2z"); }

// A turning ring while the status loads; still under reduced motion.
class ProgressRing : public QWidget {
public:
    explicit ProgressRing(QWidget *parent) : QWidget(parent) {
        setFixedSize(36 + 64, 36 + 64);
        timer_.setInterval(16);
        connect(&timer_, &QTimer::timeout, this, [this] {
            angle_ = (angle_ + 6) % 360;
            update();
        });
    }

protected:
    void showEvent(QShowEvent *) override {
        // Motion is asked for on each show, and the timer runs only while the ring is shown, so a
        // hidden ring causes no repaints.
        if (KaldroMotion::of(this, 220) > 0) timer_.start();
    }
    void hideEvent(QHideEvent *) override { timer_.stop(); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KaldroTheme theme = KaldroTheme::of(this);
        // A 32 square stroked 4 wide reaches 2 beyond its edge, so the painted ring is 36 across
        // and runs from 32 to 68, leaving 32 free on each side of the 100 wide widget.
        const QRectF ring(32 + 2, 32 + 2, 32, 32);
        p.setPen(QPen(theme.neutrals.fill, 4));
        p.drawEllipse(ring);
        p.setPen(QPen(theme.action(), 4, Qt::SolidLine, Qt::RoundCap));
        // The start angle is negated because Qt counts anticlockwise: at angle_ 90 the quarter arc
        // runs from six o'clock back to three.
        p.drawArc(ring, -angle_ * 16, 90 * 16);
    }

private:
    QTimer timer_;
    int angle_ = 0;
};

QVBoxLayout *columnOf(QWidget *box) {
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

KaldroText *bodyText(QWidget *parent) {
    auto *text = new KaldroText([](const ThemeData &d) {
        TextStyle s = d.type.bodyMedium.withSize(15).withColor(d.kaldro.neutrals.ink);
        s.height = 1.4;
        return s;
    }, parent);
    text->setWordWrap(true);
    return text;
}

KaldroButton *wideButton(KaldroButtonKind kind, const QString &key, QWidget *parent) {
    auto *button = new KaldroButton(QString(), kind, parent);
    button->setExpand(true);
    button->setObjectName(key);
    return button;
}

}  // namespace

KaldroCoreSecondFactor::KaldroCoreSecondFactor(Get get, Post post, MessageOf messageOf)
    : get_(std::move(get)), post_(std::move(post)), messageOf_(std::move(messageOf)) {}

QCoro::Task<QJsonObject> KaldroCoreSecondFactor::status() const { return statusAt(get_); }
QCoro::Task<KaldroTotpSetup> KaldroCoreSecondFactor::setup() const { return setupAt(post_); }
QCoro::Task<QStringList> KaldroCoreSecondFactor::confirm(QString code) const {
    return confirmAt(post_, std::move(code));
}
QCoro::Task<void> KaldroCoreSecondFactor::disable(QString password, QString code) const {
    return disableAt(post_, std::move(password), std::move(code));
}

KaldroSecondFactorPage::KaldroSecondFactorPage(KaldroCoreSecondFactor core, QWidget *parent)
    : QWidget(parent), core_(std::move(core)) {
    setAutoFillBackground(true);
    followTheme(this, [this] {
        QPalette p = palette();
        p.setColor(QPalette::Window, KaldroTheme::of(this).neutrals.page);
        setPalette(p);
    });
    auto *outer = columnOf(this);

    auto *bar = new QWidget(this);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 16, 8);
    barRow->setSpacing(8);
    back_ = new KaldroButton(QString(), KaldroButtonKind::secondary, bar);
    back_->setIcon(backIcon());
    back_->setCompact(true);
    back_->setObjectName(QStringLiteral("secondFactorBack"));
    back_->setOnPressed([this] { Q_EMIT closeRequested(); });
    barRow->addWidget(back_);
    title_ = new KaldroText([](const ThemeData &d) { return d.type.titleLarge.withSize(20).withWeight(600).withColor(d.kaldro.neutrals.ink); }, bar);
    title_->setWordWrap(true);
    barRow->addWidget(title_, 1);
    outer->addWidget(new KaldroTopBarMark(bar, this));

    auto *content = new QWidget;
    auto *contentRow = new QHBoxLayout(content);
    contentRow->setContentsMargins(24, 24, 24, 24);
    auto *column = new QWidget(content);
    // Once the column reaches this width, the stretches on both sides share what is left and keep
    // it centred.
    column->setMaximumWidth(480);
    contentRow->addStretch(0);
    contentRow->addWidget(column, 1);
    contentRow->addStretch(0);
    auto *items = columnOf(column);
    outer->addWidget(kaldroScrollArea(content, this), 1);

    loadProblem_ = new KaldroEntryProblem(QString(), [this] { startLoad(); }, column);
    items->addWidget(loadProblem_);
    progress_ = new ProgressRing(column);
    items->addWidget(progress_, 0, Qt::AlignHCenter);

    statusBox_ = new QWidget(column);
    QVBoxLayout *status = columnOf(statusBox_);
    statusText_ = bodyText(statusBox_);
    status->addWidget(statusText_);
    status->addSpacing(16);
    auto *pills = new QHBoxLayout;
    pills->setSpacing(8);
    statePill_ = new KaldroPill(QString(), KaldroStatus::neutral, statusBox_);
    statePill_->setObjectName(QStringLiteral("secondFactorState"));
    pills->addWidget(statePill_, 0, Qt::AlignVCenter);
    required_ = new KaldroText([](const ThemeData &d) { return d.type.bodyMedium.withSize(14).withColor(d.kaldro.neutrals.secondary); }, statusBox_);
    required_->setWordWrap(true);
    pills->addWidget(required_, 1, Qt::AlignVCenter);
    status->addLayout(pills);
    backupLeft_ = new KaldroText([](const ThemeData &d) { return d.type.bodyMedium.withSize(14).withColor(d.kaldro.neutrals.muted); }, statusBox_);
    backupLeft_->setContentsMargins(0, 8, 0, 0);
    status->addWidget(backupLeft_);
    unavailable_ = new KaldroNote(QString(), statusBox_);
    status->addSpacing(12);
    status->addWidget(unavailable_);
    status->addSpacing(20);
    turnOn_ = wideButton(KaldroButtonKind::main, QStringLiteral("turnOnSecondFactor"), statusBox_);
    turnOn_->setOnPressed([this] { run(&beginWork); });
    status->addWidget(turnOn_);
    turnOffButton_ = wideButton(KaldroButtonKind::secondary, QStringLiteral("turnOffSecondFactor"), statusBox_);
    // Only opens the form for password and code; nothing is sent until turnOff runs.
    turnOffButton_->setOnPressed([this] {
        stage_ = Stage::off;
        sync();
    });
    status->addWidget(turnOffButton_);
    items->addWidget(statusBox_);

    setupBox_ = new QWidget(column);
    QVBoxLayout *setup = columnOf(setupBox_);
    enrolText_ = bodyText(setupBox_);
    setup->addWidget(enrolText_);
    setup->addSpacing(16);
    // Starts with an empty setup as a placeholder; beginWork hands in the real one before this
    // stage is shown.
    setupView_ = new KaldroTotpSetupView(KaldroTotpSetup{}, setupBox_);
    setup->addWidget(setupView_);
    setup->addSpacing(20);
    codeField_ = new KaldroCodeField(setupBox_);
    codeField_->setAutofocus(true);
    codeField_->setOnCode([this](QString code) { run(&confirmWork, {code}); });
    setup->addWidget(codeField_);
    items->addWidget(setupBox_);

    codesBox_ = new QWidget(column);
    QVBoxLayout *codes = columnOf(codesBox_);
    codesView_ = new KaldroBackupCodesView(QStringList(), codesBox_);
    codes->addWidget(codesView_);
    codes->addSpacing(20);
    codesSaved_ = wideButton(KaldroButtonKind::main, QStringLiteral("backupSaved"), codesBox_);
    // Confirming changed the state on the server, but status_ still holds the reply from before
    // it, so the status is fetched again.
    codesSaved_->setOnPressed([this] {
        codes_.clear();
        stage_ = Stage::status;
        sync();
        startLoad();
    });
    codes->addWidget(codesSaved_);
    items->addWidget(codesBox_);

    offBox_ = new QWidget(column);
    QVBoxLayout *off = columnOf(offBox_);
    offText_ = bodyText(offBox_);
    off->addWidget(offText_);
    off->addSpacing(16);
    passwordLabel_ = new KaldroFieldLabel(QString(), offBox_);
    off->addWidget(passwordLabel_);
    password_ = new KaldroInput(QStringLiteral("offPassword"), offBox_);
    password_->edit()->setEchoMode(QLineEdit::Password);
    off->addWidget(password_);
    off->addSpacing(14);
    codeLabel_ = new KaldroFieldLabel(QString(), offBox_);
    off->addWidget(codeLabel_);
    code_ = new KaldroInput(QStringLiteral("offCode"), offBox_);
    code_->edit()->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    connect(code_->edit(), &QLineEdit::returnPressed, this, [this] { turnOff(); });
    off->addWidget(code_);
    offProblem_ = new KaldroEntryProblem(QString(), {}, offBox_);
    off->addWidget(withGapAbove(offProblem_, 12));
    off->addSpacing(20);
    confirmOff_ = wideButton(KaldroButtonKind::danger, QStringLiteral("confirmTurnOff"), offBox_);
    confirmOff_->setOnPressed([this] { turnOff(); });
    off->addWidget(confirmOff_);
    off->addSpacing(6);
    cancel_ = new KaldroQuietLink(QString(), [this] {
        stage_ = Stage::status;
        sync();
    }, true, offBox_);
    addKey(cancel_, QStringLiteral("cancelTurnOff"));
    off->addWidget(cancel_);
    items->addWidget(offBox_);

    actionProblem_ = new KaldroEntryProblem(QString(), {}, column);
    items->addWidget(withGapAbove(actionProblem_, 12));
    items->addStretch(1);

    // These come last because retext and sync use the child widgets made above, which must exist
    // by then.
    followTexts(this, [this] { retext(); });
    sync();
    startLoad();
}

KaldroSecondFactorPage::~KaldroSecondFactorPage() = default;

// Makes the page a child of the screen's window, sized to cover it. Closing deletes it through
// WA_DeleteOnClose, even with a request still running, so a coroutine must check its QPointer
// after a wait before it touches a member.
KaldroSecondFactorPage *KaldroSecondFactorPage::open(QWidget *screen, KaldroCoreSecondFactor core) {
    QWidget *window = screen->window();
    auto *page = new KaldroSecondFactorPage(std::move(core), window);
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->setGeometry(window->rect());
    window->installEventFilter(page);
    connect(page, &KaldroSecondFactorPage::closeRequested, page, &QWidget::close);
    RouteStack::of(window)->track(page, RouteKind::page);
    page->show();
    page->raise();
    return page;
}

// No layout of the window manages the page, so it takes over each new window size itself. The base
// call returns false, which lets the window still handle its own event.
bool KaldroSecondFactorPage::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

// The returned task is not waited for: load catches a failed request itself and keeps it in
// loadError_.
void KaldroSecondFactorPage::startLoad() { load(); }

// The ring shows only while there is no status_ at all, so a repeated load leaves the present
// content in view. On failure the old status_ is kept, but loadError_ hides it until the next load
// begins.
QCoro::Task<void> KaldroSecondFactorPage::load() {
    QPointer<KaldroSecondFactorPage> self(this);
    loadError_ = nullptr;
    sync();
    std::optional<QJsonObject> status;
    std::exception_ptr error;
    try {
        status = co_await core_.status();
    } catch (...) {
        // Kept in a local first, since the page may be gone by now and loadError_ is a member.
        error = std::current_exception();
    }
    if (!self) co_return;
    if (status) status_ = std::move(status);
    loadError_ = error;
    sync();
}

// Runs one action at a time: a call while busy_ is set returns without effect, so a double press
// sends one request. The work is a plain function with by-value arguments, so what it needs after
// a wait lives in its own coroutine frame; the captures of a coroutine lambda would die with the
// lambda object.
void KaldroSecondFactorPage::run(
    QCoro::Task<void> (*work)(QPointer<KaldroSecondFactorPage>, KaldroCoreSecondFactor, QStringList),
    QStringList arguments) {
    if (busy_) return;
    busy_ = true;
    actionError_.reset();
    sync();
    ended(work(QPointer<KaldroSecondFactorPage>(this), core_, std::move(arguments)));
}

// Waits for the work and turns an exception into the message in actionError_. Success and failure
// both reach the line that lowers busy_; without it run would refuse each later action. The
// closing sync also shows the stage the work has set.
QCoro::Task<void> KaldroSecondFactorPage::ended(QCoro::Task<void> work) {
    QPointer<KaldroSecondFactorPage> self(this);
    std::exception_ptr error;
    try {
        co_await std::move(work);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) co_return;
    if (error) actionError_ = core_.messageOf(error);
    busy_ = false;
    sync();
}

// The stage changes only after the reply is in, so a failed request leaves the user on the status
// box with the error under it.
QCoro::Task<void> KaldroSecondFactorPage::beginWork(QPointer<KaldroSecondFactorPage> page, KaldroCoreSecondFactor core,
                                                    QStringList) {
    KaldroTotpSetup setup = co_await core.setup();
    if (!page) co_return;
    page->setup_ = setup;
    page->setupView_->setSetup(setup);
    page->stage_ = Stage::setup;
}

// A failure throws out of the wait, so the stage stays at setup and sync shows the message at the
// code field.
QCoro::Task<void> KaldroSecondFactorPage::confirmWork(QPointer<KaldroSecondFactorPage> page,
                                                      KaldroCoreSecondFactor core, QStringList arguments) {
    QStringList codes = co_await core.confirm(arguments.value(0));
    if (!page) co_return;
    page->codes_ = codes;
    page->codesView_->setCodes(codes);
    page->stage_ = Stage::codes;
}

// If disable throws, nothing below it runs: the form stays open with what was typed, and the error
// appears in it. On success the status is loaded as part of the same work, which keeps busy_ up
// until that load ends. A failed load lands in loadError_, not in actionError_, because load
// catches it.
QCoro::Task<void> KaldroSecondFactorPage::turnOffWork(QPointer<KaldroSecondFactorPage> page,
                                                      KaldroCoreSecondFactor core, QStringList arguments) {
    co_await core.disable(arguments.value(0), arguments.value(1));
    if (!page) co_return;
    page->password_->setText(QString());
    page->code_->setText(QString());
    page->stage_ = Stage::status;
    co_await page->load();
}

// Spaces can be part of a password, so it goes as typed; only the code is trimmed.
void KaldroSecondFactorPage::turnOff() { run(&turnOffWork, {password_->text(), code_->text().trimmed()}); }

// Sets the widgets from the members and changes none of those, so repeated calls do no harm. A
// load error wins over content: after a failed reload with an older status_ present, loading and
// content are both false and just the load problem shows.
void KaldroSecondFactorPage::sync() {
    const bool failed = bool(loadError_);
    const bool loading = !failed && !status_;
    loadProblem_->setVisible(failed);
    if (failed) loadProblem_->setMessage(core_.messageOf(loadError_));
    progress_->setVisible(loading);
    const bool content = !failed && !loading;
    statusBox_->setVisible(content && stage_ == Stage::status);
    setupBox_->setVisible(content && stage_ == Stage::setup);
    codesBox_->setVisible(content && stage_ == Stage::codes);
    offBox_->setVisible(content && stage_ == Stage::off);
    // actionError_ has a place per stage: this one for status, the code field for setup and
    // offProblem_ for off.
    actionProblem_->setVisible(content && stage_ == Stage::status && actionError_);
    actionProblem_->setMessage(actionError_.value_or(QString()));

    const KaldroStrings &t = KaldroStrings::of();
    if (status_) {
        // A missing or non-boolean value counts as false for enabled and required, but available
        // is false only when the reply says so outright.
        const bool enabled = status_->value(QLatin1StringView("enabled")) == QJsonValue(true);
        const bool required = status_->value(QLatin1StringView("required")) == QJsonValue(true);
        const bool available = status_->value(QLatin1StringView("available")) != QJsonValue(false);
        statePill_->setText(enabled ? t.secondFactorOn() : t.secondFactorOff());
        statePill_->setStatus(enabled ? KaldroStatus::success : KaldroStatus::neutral);
        required_->setText(t.secondFactorRequired());
        required_->setVisible(required);
        const QJsonValue left = status_->value(QLatin1StringView("backupCodesLeft"));
        // A missing or non-numeric count shows as 0.
        backupLeft_->setText(t.backupLeft(left.isDouble() ? int(left.toDouble()) : 0));
        backupLeft_->setVisible(enabled);
        unavailable_->setVisible(!available);
        // Turning on needs an available factor, turning off one that is not required. With enabled
        // and required both true neither button shows; with enabled and available both false the
        // note takes the place of the button.
        turnOn_->setVisible(!enabled && available);
        turnOffButton_->setVisible(enabled && !required);
    }
    turnOn_->setEnabled(!busy_);
    turnOffButton_->setEnabled(!busy_);
    codeField_->setBusy(busy_);
    codeField_->setError(stage_ == Stage::setup ? actionError_ : std::nullopt);
    offProblem_->setVisible(actionError_.has_value());
    offProblem_->setMessage(actionError_.value_or(QString()));
    confirmOff_->setEnabled(!busy_);
    cancel_->setEnabled(!busy_);
    password_->setEnabled(!busy_);
    code_->setEnabled(!busy_);
}

// Ends with sync because the state pill, the required line and the backup count take their texts
// there.
void KaldroSecondFactorPage::retext() {
    const KaldroStrings &t = KaldroStrings::of();
    title_->setText(t.secondFactor());
    back_->setAccessibleName(t.back());
    statusText_->setText(t.secondFactorText());
    unavailable_->setText(t.secondFactorUnavailable());
    turnOn_->setLabel(t.turnOn());
    turnOffButton_->setLabel(t.turnOff());
    enrolText_->setText(t.enrolText());
    codesSaved_->setLabel(t.backupSaved());
    offText_->setText(t.turnOffText());
    passwordLabel_->setText(t.password());
    codeLabel_->setText(t.codeLabel());
    confirmOff_->setLabel(t.turnOff());
    cancel_->setLabel(t.cancel());
    sync();
}

}  // namespace kaldro
