/*
 * Stands in for the till while no shift is open: steps for opening one beside a panel with a
 * check-in code. ShiftRequiredScreen builds both parts, puts them side by side or one above the
 * other by width, and starts the check, the phone-dead request and the orders page as coroutines.
 * PointPanel mirrors a CheckinPoint, which it shows for its lifetime and hides when destroyed; the
 * point's changed signal and a ticker both lead to its sync(). That picks the pairing hint or the
 * code, and PointQr draws the code. Texts are mostly set through followTexts callbacks, so many
 * widgets start empty.
 */
#include "till/ui/till_desk/shift_required_screen.h"

#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/state/checkin_point.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/dialog_fields.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/common/screen_functions.h"
#include "till/ui/common/till_icons.h"
#include "till/ui/till_desk/till_components.h"
#include "till/ui/till_desk/till_desk_icons.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_flow_layout.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_note_bar.h"
#include "ui_kit/widgets/kaldro_totp_setup.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>

#include <cmath>

namespace tolvu {

using namespace kaldro::layouting;

using kaldro::KaldroButton;
using kaldro::KaldroButtonKind;
using kaldro::KaldroText;
using kaldro::ThemeData;

namespace {

// The box is as wide as the panel's code view, so the two change together through kCodeWidth.
constexpr int kQrBox = PointPanel::kCodeWidth;
// Also the white rim that a QR code needs around it to be readable: PointQr draws its modules
// right up to its own edges.
constexpr int kQrMargin = 16;

// The box the QR or the waiting text stands in: white, a thin border, radius 18.
class QrBox : public QWidget {
public:
    QrBox() { setFixedSize(kQrBox, kQrBox); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // The fill is white whatever the theme, because a QR code needs dark modules on a light
        // ground; only the border takes a theme colour.
        kaldro::paintBox(p, rect(), Qt::white, 18, kaldro::Border{1, kaldro::KaldroTheme::of(this).neutrals.line});
    }
};

// The hint box: the light neutral surface, a thin border, radius 18.
kaldro::KaldroBox *hintBox() {
    // The look is a function of the theme rather than fixed colours, so it can be worked out again
    // for another theme.
    return new kaldro::KaldroBox([](const ThemeData &d) {
        return kaldro::KaldroBox::Look{d.kaldro.neutrals.page, 18, kaldro::Border{1, d.kaldro.neutrals.line}};
    });
}

// The pairing code the cashier types, trimmed; nothing when the dialog is left.
QCoro::Task<std::optional<QString>> askPairingCode(QWidget *screen) {
    kaldro::RouteBuilder builder = [](kaldro::KaldroRoute *route) -> QWidget * {
        const Strings &t = Strings::of();
        auto *body = new QWidget;
        auto *intro = plainText(t.pointPairIntro(), bodyStyle(15, 400, mutedInk), QStringLiteral("pointPairIntro"));
        auto *field = new DialogField(DialogField::Options{.key = QStringLiteral("pointPairingCode"),
                                                           .label = t.pointPairingCode(),
                                                           .inputHints = Qt::ImhUppercaseOnly});
        QLineEdit *edit = field->line();
        // textEdited fires for the user's edits but not for setText(), so the correction below
        // does not call this handler again.
        QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
            const QString upper = text.toUpper();
            if (upper == text) return;
            // setText() moves the caret to the end, so it is put back. Typing b between A and C
            // gives "AbC" with the caret at 2; the text becomes "ABC" and the caret returns to 2
            // instead of 3.
            const int caret = edit->cursorPosition();
            edit->setText(upper);
            edit->setCursorPosition(caret);
        });
        // The handlers hold the route weakly, as a press can arrive when it is already gone.
        const QPointer<kaldro::KaldroRoute> closes(route);
        const auto answer = [closes, field] {
            // An empty field still closes the dialog, with an empty string; pair() treats that
            // like leaving it.
            if (closes) closes->pop(field->text().trimmed());
        };
        // Enter in the field and the send button share one handler, so both give the same trimmed
        // answer.
        QObject::connect(field, &DialogField::returnPressed, field, answer);
        Column{.spacing = 14, .items = {intro, field}}.attachTo(body);
        body->setMaximumWidth(420);
        auto *cancel = new KaldroButton(kaldro::KaldroStrings::of().cancel(), KaldroButtonKind::text);
        cancel->setObjectName(QStringLiteral("pointPairCancel"));
        cancel->setOnPressed([closes] {
            // Popped without a value, which reaches the caller as no code.
            if (closes) closes->pop();
        });
        auto *send = new KaldroButton(t.pointPair(), KaldroButtonKind::main);
        send->setObjectName(QStringLiteral("pointPairSend"));
        send->setOnPressed(answer);
        // Put off to the next turn of the event loop, since at this point the field is not yet
        // inside its frame. With edit as the context the call is dropped if the field is destroyed
        // first.
        QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
        return new kaldro::KaldroDialogFrame(
            {.title = t.pointPairTitle(), .body = body, .titleSize = 20, .footer = new kaldro::KaldroButtonRow({cancel, send})});
    };
    co_return co_await kaldro::showKaldroDialog<QString>(screen, std::move(builder), true, 480);
}

QCoro::Task<bool> askPhoneDead(QWidget *screen) {
    kaldro::RouteBuilder builder = [](kaldro::KaldroRoute *route) -> QWidget * {
        const Strings &t = Strings::of();
        const QPointer<kaldro::KaldroRoute> closes(route);
        auto *cancel = new KaldroButton(kaldro::KaldroStrings::of().cancel(), KaldroButtonKind::text);
        cancel->setObjectName(QStringLiteral("phoneDeadCancel"));
        cancel->setOnPressed([closes] {
            if (closes) closes->pop(false);
        });
        auto *send = new KaldroButton(t.phoneDeadSend(), KaldroButtonKind::main);
        send->setObjectName(QStringLiteral("phoneDeadSend"));
        send->setOnPressed([closes] {
            if (closes) closes->pop(true);
        });
        return new kaldro::KaldroDialogFrame(
            {.title = t.phoneDeadTitle(),
             .body = plainText(t.phoneDeadText(), bodyStyle(15, 400, mutedInk), QStringLiteral("phoneDeadText")),
             .titleSize = 20,
             .footer = new kaldro::KaldroButtonRow({cancel, send})});
    };
    const std::optional<bool> answer = co_await kaldro::showKaldroDialog<bool>(screen, std::move(builder), true, 480);
    // Leaving the dialog without a button gives no answer, which counts as no: the request goes
    // out only after an explicit yes.
    co_return answer.value_or(false);
}

void showKeyedNote(QWidget *screen, const QString &text, const QString &key) {
    // Without a note bar for this screen the note is dropped silently.
    if (kaldro::KaldroNoteBar *bar = kaldro::KaldroNoteBar::of(screen)) bar->showNote({.text = text, .key = key});
}

}  // namespace

// ---- PointQr ----

PointQr::PointQr(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pointQr"));
    // The box less its margin on both sides, so with 16 px each the square is 32 px smaller than
    // the box.
    setFixedSize(kQrBox - 2 * kQrMargin, kQrBox - 2 * kQrMargin);
    setAccessibleName(Strings::of().pointQrLabel());
    kaldro::followTexts(this, [this] { setAccessibleName(Strings::of().pointQrLabel()); });
}

void PointQr::setText(const QString &text) {
    // The panel's ticker passes the same text again and again; encoding and repainting are skipped
    // unless it changed. An empty result is not kept, so the same text is then encoded once more.
    if (text == text_ && !modules_.empty()) return;
    text_ = text;
    modules_ = kaldro::KaldroQrCode::encode(text);
    update();
}

void PointQr::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const int n = int(modules_.size());
    // Nothing encoded leaves a plain white square, and the division by n below is not reached.
    if (n == 0) return;
    const int side = std::min(width(), height());
    // module edges on whole pixels: no seams between neighbours
    const auto edge = [n, side](int i) { return int(std::lround(double(i) * side / n)); };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (modules_[y][x]) p.fillRect(QRect(QPoint(edge(x), edge(y)), QPoint(edge(x + 1) - 1, edge(y + 1) - 1)), Qt::black);
}

// ---- PointPanel ----

PointPanel::PointPanel(CheckinPoint &point, std::optional<QString> restaurantId, const TimerFactory &timers,
                       QWidget *parent)
    : QWidget(parent), point_(&point), restaurantId_(std::move(restaurantId)) {
    setObjectName(QStringLiteral("pointPanel"));
    kaldro::KaldroBox *hint = hintBox();
    hint_ = hint;
    hint_->setObjectName(QStringLiteral("pointHint"));
    hint_->setFixedWidth(kHintWidth);
    auto *qrIcon = new kaldro::KaldroIconView(deskIcons::qrCode(), 56,
                                              [](const kaldro::KaldroTheme &t) { return t.neutrals.secondary; });
    hintTitle_ = plainText({}, bodyStyle(17, 600), QStringLiteral("pointHintTitle"));
    hintMore_ = plainText({}, bodyStyle(14, 400, mutedInk), QStringLiteral("pointHintMore"));
    pairButton_ = new KaldroButton(QString(), KaldroButtonKind::secondary);
    pairButton_->setObjectName(QStringLiteral("pointPair"));
    pairButton_->setIcon(deskIcons::link());
    pairButton_->setOnPressed([this] { fireAndForget(pair()); });
    Column{.spacing = 10,
           .margins = Margins::all(20),
           .items = {qrIcon, hintTitle_, hintMore_, Cell{.item = pairButton_, .align = Qt::AlignLeft}}}
        .attachTo(hint_);

    codeView_ = new QWidget;
    codeView_->setObjectName(QStringLiteral("pointCode"));
    codeView_->setFixedWidth(kCodeWidth);
    scanHere_ = plainText({}, bodyStyle(17, 600), QStringLiteral("pointScanHere"));
    auto *box = new QrBox;
    qr_ = new PointQr;
    // A fixed colour instead of a theme ink, because the box behind it stays white in every theme.
    waiting_ = plainText({}, [](const ThemeData &d) { return d.type.bodyLarge.withSize(16).withColor(QColor(0x5B, 0x5F, 0x68)); },
                         QStringLiteral("pointWaiting"));
    waiting_->setAlignment(Qt::AlignCenter);
    // The code and the waiting text share the box; sync() shows exactly one of them.
    Column{.spacing = 6,
           .margins = Margins::all(kQrMargin),
           .items = {Cell{.item = qr_, .align = Qt::AlignCenter}, Cell{.item = waiting_, .stretch = 1}}}
        .attachTo(box);
    refreshBar_ = new ThinBar(6);
    refreshBar_->setObjectName(QStringLiteral("pointRefreshBar"));
    refreshIn_ = plainText({}, bodyStyle(14, 400, mutedInk), QStringLiteral("pointRefreshIn"));
    offline_ = plainText({}, bodyStyle(13, 400, mutedInk), QStringLiteral("pointOfflineNote"));
    Column{.spacing = 10, .items = {scanHere_, box, refreshBar_, refreshIn_, offline_}}.attachTo(codeView_);

    Column{.spacing = 6, .items = {hint_, codeView_, Stretch{0}}}.attachTo(this);

    // Taken from the factory rather than made here, so the owner of the factory decides how time
    // passes for the panel.
    ticker_ = timers.timer(kTick, this);
    connect(ticker_, &QTimer::timeout, this, &PointPanel::tick);
    ticker_->start();
    connect(point_, &CheckinPoint::changed, this, &PointPanel::sync);
    kaldro::followTexts(this, [this] { sync(); });
    // Paired with hide() in the destructor. It is not waited for: sync() draws the present state
    // right away, and later changes come through the signal.
    fireAndForget(point_->show());
    sync();
}

PointPanel::~PointPanel() {
    ticker_->stop();
    // The point can outlive the panel, so it is told that its code is no longer on screen.
    if (point_) point_->hide();
}

// isHidden() tells whether the widget itself was hidden, while isVisible() would also be false
// whenever a parent is not shown. The answer is therefore right before the screen appears.
QString PointPanel::face() const { return hint_->isHidden() ? QStringLiteral("pointCode") : QStringLiteral("pointHint"); }

void PointPanel::tick() {
    // Between changes of the point only the countdown moves with time, so without a code there is
    // nothing to redraw.
    if (point_ && point_->code()) sync();
}

void PointPanel::sync() {
    if (!point_) return;
    const Strings &t = Strings::of();
    const std::optional<PointCode> &code = point_->code();
    // A code can belong to another branch than the one the till was on when the panel was made. It
    // must not be offered for scanning here, so the hint replaces it and names that branch. If
    // restaurantId_ is unset, a code that names a branch counts as another's.
    const bool otherBranch = code && code->restaurantId != restaurantId_;
    const bool hint = !point_->paired() || otherBranch;
    hint_->setVisible(hint);
    codeView_->setVisible(!hint);
    hintTitle_->setText(otherBranch ? t.pointOtherBranch(code->restaurantName) : t.pointHint());
    hintMore_->setText(t.pointHintMore());
    pairButton_->setLabel(t.pointPair());
    scanHere_->setText(t.pointScanHere());
    // The widgets below sit in the code view, which is hidden now, so they keep their old content
    // until it is shown again.
    if (hint) return;

    qr_->setVisible(code.has_value());
    waiting_->setVisible(!code);
    // With no code yet, the waiting text itself tells that the point is offline. With a code, the
    // separate note below does so and the code stays on view.
    waiting_->setText(point_->offline() ? t.pointOffline() : t.pointWaiting());
    // A static code does not change, so it has no bar, and its line says it is the printed one
    // instead of counting down.
    refreshBar_->setVisible(code && !code->isStatic);
    refreshIn_->setVisible(code.has_value());
    offline_->setVisible(code && point_->offline());
    offline_->setText(t.pointOffline());
    if (!code) return;
    qr_->setText(code->qr);
    const int seconds = code->secondsLeft(point_->clock().now());
    // The bar is full at 30 seconds: 12 seconds left give 12 / 30 = 0.4.
    refreshBar_->setFraction(seconds / 30.0);
    refreshIn_->setText(code->isStatic ? t.pointPrinted() : t.pointRefreshIn(seconds));
}

QCoro::Task<void> PointPanel::pair() {
    // pairing_ stays set from the press until the answer, so a second press opens no second dialog
    // and sends no second code.
    if (pairing_) co_return;
    const QPointer<PointPanel> self(this);
    pairing_ = true;
    const std::optional<QString> code = co_await askPairingCode(this);
    if (!self) co_return;
    // Left, confirmed empty, or the point disappeared while the dialog was open: all end without a
    // request, and the flag is released so that the button works again.
    if (!code || code->isEmpty() || !point_) {
        pairing_ = false;
        co_return;
    }
    const std::optional<PointPairing> outcome = co_await guard(this, point_->pair(*code));
    if (!self) co_return;
    pairing_ = false;
    // No note is shown here for success or for a failure that guard caught. A successful pairing
    // shows itself when the point's changed signal runs sync().
    if (!outcome || *outcome == PointPairing::paired) co_return;
    // Of the outcomes that reach this line, notAPoint has its own text and the rest get the one
    // about the secure store.
    showKeyedNote(this, *outcome == PointPairing::notAPoint ? Strings::of().pointNotAPoint() : Strings::of().pointNoSecureStore(),
                  QStringLiteral("pointPairFailed"));
}

// ---- ShiftRequiredScreen ----

ShiftRequiredScreen::ShiftRequiredScreen(PosController &controller, QWidget *parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("shiftRequiredScreen"));
    bar_ = new BranchTopBar(controller_);

    steps_ = buildSteps();
    // Read once: the panel keeps this branch id for its lifetime, so a change of branch needs a
    // new screen.
    const std::optional<Restaurant> branch = controller_.restaurant();
    panel_ = new PointPanel(controller_.point(), branch ? std::optional<QString>(branch->id) : std::nullopt,
                            controller_.timers());
    auto *inner = new QWidget;
    // arrange() turns the pair to a column when the card is narrow
    pair_ =
        Row{.spacing = 32, .items = {Cell{.item = steps_, .stretch = 1}, Cell{.item = panel_, .align = Qt::AlignTop}}}
            .attachTo(inner);
    auto *card = new kaldro::KaldroCard(inner, QMargins(28, 28, 28, 28));
    card->setMaximumWidth(int(kMaxWidth));
    card_ = card;

    auto *content = new QWidget;
    // The stretch of 100 against 1 and 1 gives the card about 98 % of the width until it reaches
    // kMaxWidth; beyond that the two side spaces share the rest equally and keep it centred.
    Column{.spacing = 16,
           .margins = Margins::symmetric(16, 24),
           .items = {Row{.items = {Stretch{1}, Cell{.item = card_, .stretch = 100}, Stretch{1}}},
                     Cell{.item = buildCashierLine(), .align = Qt::AlignHCenter}, Stretch{0}}}
        .attachTo(content);
    QScrollArea *area = kaldro::kaldroScrollArea(content);
    area->setWidgetResizable(true);
    Column{.items = {bar_, Cell{.item = area, .stretch = 1}}}.attachTo(this);

    connect(&controller_.session(), &SessionArea::changed, this, &ShiftRequiredScreen::sync);
    kaldro::followTexts(this, [this] { sync(); });
    // cashier_ was made by buildCashierLine() above; calling this any earlier would use a null
    // pointer.
    sync();
}

QWidget *ShiftRequiredScreen::buildSteps() {
    auto *steps = new QWidget;
    steps->setObjectName(QStringLiteral("shiftRequired"));
    auto *badge = new kaldro::StatusBadge(kaldro::KaldroStatus::attention, QString(), icons::lock());
    // The size depends on the screen's width, not only on the theme: 600 px and more give 40, 599
    // gives 30. A resize alone does not count as a change of style, so arrange() asks for a
    // restyle.
    title_ = plainText(
        {},
        [this](const ThemeData &d) { return d.type.headlineLarge.withSize(width() >= 600 ? 40 : 30).withWeight(700); },
        QStringLiteral("shiftRequiredTitle"));
    auto *intro = plainText(
        {},
        [](const ThemeData &d) {
            kaldro::TextStyle s = d.type.bodyLarge.withSize(17).withColor(d.kaldro.neutrals.muted);
            s.height = 1.45;
            return s;
        },
        QStringLiteral("shiftRequiredText"));

    QList<KaldroText *> stepTitles, stepHints;
    std::vector<Item> stepRows;
    // Counts from 1 because the number is painted in the mark and used in the keys; the text lists
    // filled below count from 0.
    for (int i = 1; i <= 3; ++i) {
        auto *mark = new kaldro::KaldroBox([](const ThemeData &d) {
            return kaldro::KaldroBox::Look{d.kaldro.palette.soft, 18, {}};
        });
        mark->setFixedSize(36, 36);
        auto *number = new KaldroText(QString::number(i), [](const ThemeData &d) {
            return d.type.titleMedium.withSize(16).withWeight(700).withColor(d.kaldro.palette.onSoft);
        });
        number->setAlignment(Qt::AlignCenter);
        Column{.items = {number}}.attachTo(mark);
        stepTitles << plainText({}, bodyStyle(17, 600), QStringLiteral("shiftStep%1").arg(i));
        stepHints << plainText({}, bodyStyle(14, 400, mutedInk), QStringLiteral("shiftStep%1Hint").arg(i));
        stepRows.emplace_back(
            Row{.spacing = 14,
                .items = {
                    Cell{.item = mark, .align = Qt::AlignTop},
                    Cell{.item = Column{.spacing = 2, .items = {stepTitles.last(), stepHints.last()}}, .stretch = 1}}});
    }

    auto *check = new KaldroButton(QString(), KaldroButtonKind::main);
    check->setObjectName(QStringLiteral("shiftCheckNow"));
    check->setIcon(kaldro::KaldroIcon::refresh());
    check->setMinimumSize(240, 54);
    check->setOnPressed([this] { fireAndForget(checkNow()); });
    auto *itself = plainText({}, bodyStyle(13, 400, mutedInk), QStringLiteral("tillOpensItself"));
    itself->setMaximumWidth(260);

    auto *orders = new KaldroButton(QString(), KaldroButtonKind::secondary);
    orders->setObjectName(QStringLiteral("shiftOrders"));
    orders->setIcon(icons::receipt());
    orders->setOnPressed([this] { fireAndForget(openOrders()); });
    auto *dead = new KaldroButton(QString(), KaldroButtonKind::secondary);
    dead->setObjectName(QStringLiteral("phoneDead"));
    dead->setIcon(deskIcons::batteryAlert());
    dead->setOnPressed([this] { fireAndForget(phoneDead()); });
    Column{.spacing = 16,
           .items = {Row{.items = {badge, Stretch{0}}}, title_, intro, When{.items = stepRows},
                     wrappingRow({check, itself}, 12, 10), wrappingRow({orders, dead}, 12, 10)}}
        .attachTo(steps);

    // Captured by value because the lists and pointers are locals that end with buildSteps(),
    // while this runs again later. It also gives the widgets made above with empty texts their
    // first ones. Being tied to steps, it does not outlive them.
    kaldro::followTexts(steps, [=, this] {
        const Strings &t = Strings::of();
        badge->setText(t.tillClosed());
        title_->setText(t.openShift());
        intro->setText(t.openShiftText());
        const QString titles[] = {t.shiftStep1(), t.shiftStep2(), t.shiftStep3()};
        const QString hints[] = {t.shiftStep1Hint(), t.shiftStep2Hint(), t.shiftStep3Hint()};
        // The titles, hints and rows must stay three each; a further step needs an entry in both
        // arrays and in the loop that makes the rows.
        for (int i = 0; i < 3; ++i) {
            stepTitles[i]->setText(titles[i]);
            stepHints[i]->setText(hints[i]);
        }
        check->setLabel(t.checkShift());
        itself->setText(t.tillOpensItself());
        orders->setLabel(t.ordersAndReceipts());
        dead->setLabel(t.phoneDead());
    });
    return steps;
}

QWidget *ShiftRequiredScreen::buildCashierLine() {
    cashier_ = plainText({}, bodyStyle(14, 400, mutedInk), QStringLiteral("signedInCashier"));
    // The name stays on one line; when room is short the wrapping row moves whole items instead.
    cashier_->setWordWrap(false);
    auto *lock = new KaldroButton(QString(), KaldroButtonKind::secondary);
    lock->setObjectName(QStringLiteral("lockTill"));
    lock->setIcon(icons::lock());
    lock->setCompact(true);
    lock->setOnPressed([this] { fireAndForget(controller_.session().lock()); });
    kaldro::followTexts(lock, [lock] { lock->setLabel(kaldro::KaldroStrings::of().lockTill()); });
    auto *person = new kaldro::KaldroIconView(deskIcons::person(), 20,
                                              [](const kaldro::KaldroTheme &t) { return t.neutrals.secondary; });
    return wrappingRow({person, cashier_, lock}, 10, 8);
}

void ShiftRequiredScreen::sync() {
    // The other texts follow the language by themselves; this one also depends on who is signed
    // in, so the session's signal leads here too. Without a cashier the name is empty.
    cashier_->setText(Strings::of().signedInAs(controller_.cashierName().value_or(QString())));
}

void ShiftRequiredScreen::arrange() {
    // the card stands 16 px in from the screen's sides and pads its content by 28
    const int inner = std::min(width() - 32, int(kMaxWidth)) - 56;
    const bool beside = sideBySideAt(inner, kaldro::uiScale(this));
    // Stands before the early return, because the title can cross its 600 px limit while the
    // arrangement stays the same.
    title_->restyle();
    // The direction is touched only when the arrangement flips, not at every step of a resize.
    if (beside == sideBySide_) return;
    sideBySide_ = beside;
    pair_->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void ShiftRequiredScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    arrange();
}

// Nothing of the screen is used after the wait, so it needs no check that the screen still exists.
QCoro::Task<void> ShiftRequiredScreen::checkNow() { co_await guard(this, controller_.till().refreshTillShift()); }

QCoro::Task<void> ShiftRequiredScreen::phoneDead() {
    // One flag covers both the question and the request, so repeated presses cannot stack dialogs
    // or send the request twice.
    if (asking_) co_return;
    const QPointer<ShiftRequiredScreen> self(this);
    asking_ = true;
    const bool send = co_await askPhoneDead(this);
    // Both waits can outlast the screen, so self is checked after each one before asking_ is
    // written.
    if (!self) co_return;
    if (!send) {
        asking_ = false;
        co_return;
    }
    const bool sent = co_await guard(this, controller_.till().askShiftOpen());
    if (!self) co_return;
    asking_ = false;
    // The note confirms only a request that went through; after a failure the flag is already
    // released and the button can be pressed again.
    if (sent) showKeyedNote(this, Strings::of().phoneDeadSent(), QStringLiteral("phoneDeadSent"));
}

QCoro::Task<void> ShiftRequiredScreen::openOrders() { co_await openOrdersPage(this, &controller_); }

}  // namespace tolvu
