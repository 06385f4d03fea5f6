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

using kaldro::KaldroButton;
using kaldro::KaldroButtonKind;
using kaldro::KaldroText;
using kaldro::ThemeData;

namespace {

constexpr int kQrBox = PointPanel::kCodeWidth;
constexpr int kQrMargin = 16;

// The box the QR or the waiting text stands in: white, a thin border, radius 18.
class QrBox : public QWidget {
public:
    QrBox() { setFixedSize(kQrBox, kQrBox); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        kaldro::paintBox(p, rect(), Qt::white, 18, kaldro::Border{1, kaldro::KaldroTheme::of(this).neutrals.line});
    }
};

// The hint box: the light neutral surface, a thin border, radius 18.
kaldro::KaldroBox *hintBox() {
    return new kaldro::KaldroBox([](const ThemeData &d) {
        return kaldro::KaldroBox::Look{d.kaldro.neutrals.page, 18, kaldro::Border{1, d.kaldro.neutrals.line}};
    });
}

// The pairing code the cashier types, trimmed; nothing when the dialog is left.
QCoro::Task<std::optional<QString>> askPairingCode(QWidget *screen) {
    kaldro::RouteBuilder builder = [](kaldro::KaldroRoute *route) -> QWidget * {
        const Strings &t = Strings::of();
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(14);
        column->addWidget(plainText(t.pointPairIntro(), bodyStyle(15, 400, mutedInk), QStringLiteral("pointPairIntro")));
        auto *field = new DialogField(DialogField::Options{.key = QStringLiteral("pointPairingCode"),
                                                           .label = t.pointPairingCode(),
                                                           .inputHints = Qt::ImhUppercaseOnly});
        QLineEdit *edit = field->line();
        QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
            const QString upper = text.toUpper();
            if (upper == text) return;
            const int caret = edit->cursorPosition();
            edit->setText(upper);
            edit->setCursorPosition(caret);
        });
        const QPointer<kaldro::KaldroRoute> closes(route);
        const auto answer = [closes, field] {
            if (closes) closes->pop(field->text().trimmed());
        };
        QObject::connect(field, &DialogField::returnPressed, field, answer);
        column->addWidget(field);
        body->setMaximumWidth(420);
        auto *cancel = new KaldroButton(kaldro::KaldroStrings::of().cancel(), KaldroButtonKind::text);
        cancel->setObjectName(QStringLiteral("pointPairCancel"));
        cancel->setOnPressed([closes] {
            if (closes) closes->pop();
        });
        auto *send = new KaldroButton(t.pointPair(), KaldroButtonKind::main);
        send->setObjectName(QStringLiteral("pointPairSend"));
        send->setOnPressed(answer);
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
    co_return answer.value_or(false);
}

void showKeyedNote(QWidget *screen, const QString &text, const QString &key) {
    if (kaldro::KaldroNoteBar *bar = kaldro::KaldroNoteBar::of(screen)) bar->showNote({.text = text, .key = key});
}

}  // namespace

// ---- PointQr ----

PointQr::PointQr(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pointQr"));
    setFixedSize(kQrBox - 2 * kQrMargin, kQrBox - 2 * kQrMargin);
    setAccessibleName(Strings::of().pointQrLabel());
    kaldro::followTexts(this, [this] { setAccessibleName(Strings::of().pointQrLabel()); });
}

void PointQr::setText(const QString &text) {
    if (text == text_ && !modules_.empty()) return;
    text_ = text;
    modules_ = kaldro::KaldroQrCode::encode(text);
    update();
}

void PointQr::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const int n = int(modules_.size());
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
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    kaldro::KaldroBox *hint = hintBox();
    hint_ = hint;
    hint_->setObjectName(QStringLiteral("pointHint"));
    hint_->setFixedWidth(kHintWidth);
    auto *hintColumn = new QVBoxLayout(hint_);
    hintColumn->setContentsMargins(20, 20, 20, 20);
    hintColumn->setSpacing(10);
    hintColumn->addWidget(new kaldro::KaldroIconView(deskIcons::qrCode(), 56,
                                                     [](const kaldro::KaldroTheme &t) { return t.neutrals.secondary; }));
    hintTitle_ = plainText({}, bodyStyle(17, 600), QStringLiteral("pointHintTitle"));
    hintMore_ = plainText({}, bodyStyle(14, 400, mutedInk), QStringLiteral("pointHintMore"));
    pairButton_ = new KaldroButton(QString(), KaldroButtonKind::secondary);
    pairButton_->setObjectName(QStringLiteral("pointPair"));
    pairButton_->setIcon(deskIcons::link());
    pairButton_->setOnPressed([this] { fireAndForget(pair()); });
    hintColumn->addWidget(hintTitle_);
    hintColumn->addWidget(hintMore_);
    hintColumn->addWidget(pairButton_, 0, Qt::AlignLeft);

    codeView_ = new QWidget;
    codeView_->setObjectName(QStringLiteral("pointCode"));
    codeView_->setFixedWidth(kCodeWidth);
    auto *code = new QVBoxLayout(codeView_);
    code->setContentsMargins(0, 0, 0, 0);
    code->setSpacing(10);
    scanHere_ = plainText({}, bodyStyle(17, 600), QStringLiteral("pointScanHere"));
    auto *box = new QrBox;
    auto *inBox = new QVBoxLayout(box);
    inBox->setContentsMargins(kQrMargin, kQrMargin, kQrMargin, kQrMargin);
    qr_ = new PointQr;
    waiting_ = plainText({}, [](const ThemeData &d) { return d.type.bodyLarge.withSize(16).withColor(QColor(0x5B, 0x5F, 0x68)); },
                         QStringLiteral("pointWaiting"));
    waiting_->setAlignment(Qt::AlignCenter);
    inBox->addWidget(qr_, 0, Qt::AlignCenter);
    inBox->addWidget(waiting_, 1);
    refreshBar_ = new ThinBar(6);
    refreshBar_->setObjectName(QStringLiteral("pointRefreshBar"));
    refreshIn_ = plainText({}, bodyStyle(14, 400, mutedInk), QStringLiteral("pointRefreshIn"));
    offline_ = plainText({}, bodyStyle(13, 400, mutedInk), QStringLiteral("pointOfflineNote"));
    code->addWidget(scanHere_);
    code->addWidget(box);
    code->addWidget(refreshBar_);
    code->addWidget(refreshIn_);
    code->addWidget(offline_);

    column->addWidget(hint_);
    column->addWidget(codeView_);
    column->addStretch();

    ticker_ = timers.timer(kTick, this);
    connect(ticker_, &QTimer::timeout, this, &PointPanel::tick);
    ticker_->start();
    connect(point_, &CheckinPoint::changed, this, &PointPanel::sync);
    kaldro::followTexts(this, [this] { sync(); });
    fireAndForget(point_->show());
    sync();
}

PointPanel::~PointPanel() {
    ticker_->stop();
    if (point_) point_->hide();
}

QString PointPanel::face() const { return hint_->isHidden() ? QStringLiteral("pointCode") : QStringLiteral("pointHint"); }

void PointPanel::tick() {
    if (point_ && point_->code()) sync();
}

void PointPanel::sync() {
    if (!point_) return;
    const Strings &t = Strings::of();
    const std::optional<PointCode> &code = point_->code();
    const bool otherBranch = code && code->restaurantId != restaurantId_;
    const bool hint = !point_->paired() || otherBranch;
    hint_->setVisible(hint);
    codeView_->setVisible(!hint);
    hintTitle_->setText(otherBranch ? t.pointOtherBranch(code->restaurantName) : t.pointHint());
    hintMore_->setText(t.pointHintMore());
    pairButton_->setLabel(t.pointPair());
    scanHere_->setText(t.pointScanHere());
    if (hint) return;

    qr_->setVisible(code.has_value());
    waiting_->setVisible(!code);
    waiting_->setText(point_->offline() ? t.pointOffline() : t.pointWaiting());
    refreshBar_->setVisible(code && !code->isStatic);
    refreshIn_->setVisible(code.has_value());
    offline_->setVisible(code && point_->offline());
    offline_->setText(t.pointOffline());
    if (!code) return;
    qr_->setText(code->qr);
    const int seconds = code->secondsLeft(point_->clock().now());
    refreshBar_->setFraction(seconds / 30.0);
    refreshIn_->setText(code->isStatic ? t.pointPrinted() : t.pointRefreshIn(seconds));
}

QCoro::Task<void> PointPanel::pair() {
    if (pairing_) co_return;
    const QPointer<PointPanel> self(this);
    pairing_ = true;
    const std::optional<QString> code = co_await askPairingCode(this);
    if (!self) co_return;
    if (!code || code->isEmpty() || !point_) {
        pairing_ = false;
        co_return;
    }
    const std::optional<PointPairing> outcome = co_await guard(this, point_->pair(*code));
    if (!self) co_return;
    pairing_ = false;
    if (!outcome || *outcome == PointPairing::paired) co_return;
    showKeyedNote(this, *outcome == PointPairing::notAPoint ? Strings::of().pointNotAPoint() : Strings::of().pointNoSecureStore(),
                  QStringLiteral("pointPairFailed"));
}

// ---- ShiftRequiredScreen ----

ShiftRequiredScreen::ShiftRequiredScreen(PosController &controller, QWidget *parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("shiftRequiredScreen"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    bar_ = new BranchTopBar(controller_);
    page->addWidget(bar_);

    steps_ = buildSteps();
    const std::optional<Restaurant> branch = controller_.restaurant();
    panel_ = new PointPanel(controller_.point(), branch ? std::optional<QString>(branch->id) : std::nullopt,
                            controller_.timers());
    auto *inner = new QWidget;
    pair_ = new QBoxLayout(QBoxLayout::LeftToRight, inner);
    pair_->setContentsMargins(0, 0, 0, 0);
    pair_->setSpacing(32);
    pair_->addWidget(steps_, 1);
    pair_->addWidget(panel_, 0, Qt::AlignTop);
    auto *card = new kaldro::KaldroCard(inner, QMargins(28, 28, 28, 28));
    card->setMaximumWidth(int(kMaxWidth));
    card_ = card;

    auto *centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(card_, 100);
    centred->addStretch(1);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 24, 16, 24);
    column->setSpacing(16);
    column->addLayout(centred);
    column->addWidget(buildCashierLine(), 0, Qt::AlignHCenter);
    column->addStretch();
    QScrollArea *area = kaldro::kaldroScrollArea(content);
    area->setWidgetResizable(true);
    page->addWidget(area, 1);

    connect(&controller_.session(), &SessionArea::changed, this, &ShiftRequiredScreen::sync);
    kaldro::followTexts(this, [this] { sync(); });
    sync();
}

QWidget *ShiftRequiredScreen::buildSteps() {
    auto *steps = new QWidget;
    steps->setObjectName(QStringLiteral("shiftRequired"));
    auto *column = new QVBoxLayout(steps);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto *badge = new kaldro::StatusBadge(kaldro::KaldroStatus::attention, QString(), icons::lock());
    auto *badgeRow = new QHBoxLayout;
    badgeRow->addWidget(badge);
    badgeRow->addStretch();
    column->addLayout(badgeRow);
    title_ = plainText({}, [this](const ThemeData &d) {
        return d.type.headlineLarge.withSize(width() >= 600 ? 40 : 30).withWeight(700);
    }, QStringLiteral("shiftRequiredTitle"));
    column->addWidget(title_);
    auto *intro = plainText({}, [](const ThemeData &d) {
        kaldro::TextStyle s = d.type.bodyLarge.withSize(17).withColor(d.kaldro.neutrals.muted);
        s.height = 1.45;
        return s;
    }, QStringLiteral("shiftRequiredText"));
    column->addWidget(intro);

    QList<KaldroText *> stepTitles, stepHints;
    for (int i = 1; i <= 3; ++i) {
        auto *row = new QHBoxLayout;
        row->setSpacing(14);
        auto *mark = new kaldro::KaldroBox([](const ThemeData &d) {
            return kaldro::KaldroBox::Look{d.kaldro.palette.soft, 18, {}};
        });
        mark->setFixedSize(36, 36);
        auto *markLayout = new QVBoxLayout(mark);
        markLayout->setContentsMargins(0, 0, 0, 0);
        auto *number = new KaldroText(QString::number(i), [](const ThemeData &d) {
            return d.type.titleMedium.withSize(16).withWeight(700).withColor(d.kaldro.palette.onSoft);
        });
        number->setAlignment(Qt::AlignCenter);
        markLayout->addWidget(number);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        stepTitles << plainText({}, bodyStyle(17, 600), QStringLiteral("shiftStep%1").arg(i));
        stepHints << plainText({}, bodyStyle(14, 400, mutedInk), QStringLiteral("shiftStep%1Hint").arg(i));
        texts->addWidget(stepTitles.last());
        texts->addWidget(stepHints.last());
        row->addWidget(mark, 0, Qt::AlignTop);
        row->addLayout(texts, 1);
        column->addLayout(row);
    }

    auto *check = new KaldroButton(QString(), KaldroButtonKind::main);
    check->setObjectName(QStringLiteral("shiftCheckNow"));
    check->setIcon(kaldro::KaldroIcon::refresh());
    check->setMinimumSize(240, 54);
    check->setOnPressed([this] { fireAndForget(checkNow()); });
    auto *itself = plainText({}, bodyStyle(13, 400, mutedInk), QStringLiteral("tillOpensItself"));
    itself->setMaximumWidth(260);
    column->addWidget(wrappingRow({check, itself}, 12, 10));

    auto *orders = new KaldroButton(QString(), KaldroButtonKind::secondary);
    orders->setObjectName(QStringLiteral("shiftOrders"));
    orders->setIcon(icons::receipt());
    orders->setOnPressed([this] { fireAndForget(openOrders()); });
    auto *dead = new KaldroButton(QString(), KaldroButtonKind::secondary);
    dead->setObjectName(QStringLiteral("phoneDead"));
    dead->setIcon(deskIcons::batteryAlert());
    dead->setOnPressed([this] { fireAndForget(phoneDead()); });
    column->addWidget(wrappingRow({orders, dead}, 12, 10));

    kaldro::followTexts(steps, [=, this] {
        const Strings &t = Strings::of();
        badge->setText(t.tillClosed());
        title_->setText(t.openShift());
        intro->setText(t.openShiftText());
        const QString titles[] = {t.shiftStep1(), t.shiftStep2(), t.shiftStep3()};
        const QString hints[] = {t.shiftStep1Hint(), t.shiftStep2Hint(), t.shiftStep3Hint()};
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
    cashier_->setText(Strings::of().signedInAs(controller_.cashierName().value_or(QString())));
}

void ShiftRequiredScreen::arrange() {
    // the card stands 16 px in from the screen's sides and pads its content by 28
    const int inner = std::min(width() - 32, int(kMaxWidth)) - 56;
    const bool beside = sideBySideAt(inner, kaldro::uiScale(this));
    title_->restyle();
    if (beside == sideBySide_) return;
    sideBySide_ = beside;
    pair_->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void ShiftRequiredScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    arrange();
}

QCoro::Task<void> ShiftRequiredScreen::checkNow() { co_await guard(this, controller_.till().refreshTillShift()); }

QCoro::Task<void> ShiftRequiredScreen::phoneDead() {
    if (asking_) co_return;
    const QPointer<ShiftRequiredScreen> self(this);
    asking_ = true;
    const bool send = co_await askPhoneDead(this);
    if (!self) co_return;
    if (!send) {
        asking_ = false;
        co_return;
    }
    const bool sent = co_await guard(this, controller_.till().askShiftOpen());
    if (!self) co_return;
    asking_ = false;
    if (sent) showKeyedNote(this, Strings::of().phoneDeadSent(), QStringLiteral("phoneDeadSent"));
}

QCoro::Task<void> ShiftRequiredScreen::openOrders() { co_await openOrdersPage(this, &controller_); }

}  // namespace tolvu
