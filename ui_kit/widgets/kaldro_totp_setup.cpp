/*
 * Draws text as a QR code and builds two views with copy buttons: one shows the code, its key and
 * account, the other a list of backup codes. Each view creates its fixed widgets in the
 * constructor and then fills them through its setter, which can be called again with new data. The
 * data is kept in a member that the copy button reads when pressed, so it copies the latest.
 * Captions are set apart from the data, so a change of language leaves the key and the codes
 * untouched.
 */
#include "ui_kit/widgets/kaldro_totp_setup.h"

#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/widgets/kaldro_flow_layout.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <qrencode.h>

#include <cmath>

namespace kaldro {

namespace {
KaldroIcon copyIcon() {
    return KaldroIcon::fromPath(
        "M16 1H4c-1.1 0-2 .9-2 2v14h2V3h12V1zm3 4H8c-1.1 0-2 .9-2 2v14c0 1.1.9 2 2 2h11c1.1 0 2-.9 2-2V7c0-1.1-.9-2-2"
        "-2zm0 16H8V7h11v14z");
}

// Selectable, so the key and the codes can be copied by hand as well.
KaldroText *selectable(KaldroText *text) {
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setCursor(Qt::IBeamCursor);
    return text;
}
}  // namespace

// The text reaches the clipboard first; the notice is extra. With no context, or no message place
// among the window's descendants, the copy still happens, just silently.
void copy(QWidget *context, const QString &text) {
    QGuiApplication::clipboard()->setText(text);
    QWidget *window = context ? context->window() : nullptr;
    if (!window) return;
    if (auto *place = window->findChild<KaldroMessagePlace *>())
        place->showMessage(KaldroStrings::of().copied(), std::chrono::seconds(2));
}

std::vector<std::vector<bool>> KaldroQrCode::encode(const QString &text) {
    std::vector<std::vector<bool>> modules;
    const QByteArray bytes = text.toUtf8();
    // Version 0 lets the library pick the smallest symbol that holds the text at the lowest error
    // correction; 8-bit mode takes the UTF-8 bytes as they are. Failure, such as text too long for
    // a symbol, returns null and gives an empty grid.
    QRcode *code = QRcode_encodeString(bytes.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
    if (!code) return modules;
    const int width = code->width;
    modules.assign(width, std::vector<bool>(width, false));
    // The library stores one byte per module, row after row, and only the lowest bit says dark;
    // the others are flags. In a symbol 21 wide, column 3 of row 2 is byte 2 * 21 + 3 = 45.
    for (int y = 0; y < width; ++y)
        for (int x = 0; x < width; ++x) modules[y][x] = code->data[y * width + x] & 1;
    // The grid holds its own copy by now, and the library's symbol must be released by the
    // library.
    QRcode_free(code);
    return modules;
}

KaldroQrCode::KaldroQrCode(const QString &text, QWidget *parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    addKey(this, QStringLiteral("totpQr"));
    setText(text);
}

void KaldroQrCode::setText(const QString &text) {
    modules_ = encode(text);
    update();
}

// Black on white whatever the theme, because scanners rely on dark modules over a light ground.
// With an empty grid only the white plate is painted.
void KaldroQrCode::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintBox(p, QRectF(0, 0, kSide + 2 * kPadding, kSide + 2 * kPadding), Qt::white, 12);
    const int n = int(modules_.size());
    if (n == 0) return;
    // Module edges on whole pixels: no seams between neighbours.
    const auto edge = [n](int i) { return kPadding + int(std::lround(double(i) * kSide / n)); };
    // Each edge is rounded from the full distance, so errors do not add up: were the side 180 with
    // 33 modules, edges 0, 1 and 2 would lie at 0, 5 and 11, giving modules 5 and 6 wide. QRect
    // includes its bottom right corner, hence the - 1; the next module starts on the following
    // pixel.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (modules_[y][x]) p.fillRect(QRect(QPoint(edge(x), edge(y)), QPoint(edge(x + 1) - 1, edge(y + 1) - 1)), Qt::black);
}

KaldroTotpSetupView::KaldroTotpSetupView(const KaldroTotpSetup &setup, QWidget *parent) : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    qr_ = new KaldroQrCode(QString(), this);
    column->addWidget(qr_, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    keyLabel_ = new KaldroText([](const ThemeData &d) {
        return d.type.labelLarge.withSize(14).withWeight(500).tracked().withColor(d.kaldro.neutrals.secondary);
    }, this);
    column->addWidget(keyLabel_);
    column->addSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    key_ = selectable(new KaldroText([](const ThemeData &d) {
        TextStyle s = d.type.titleMedium.withSize(18).withWeight(600).withColor(d.kaldro.neutrals.ink);
        s.tracking = 1.5;
        s.tabularFigures = true;
        return s;
    }, this));
    key_->setObjectName(QStringLiteral("totpKey"));
    key_->setWordWrap(true);
    row->addWidget(key_, 1);
    copy_ = new KaldroButton(QString(), KaldroButtonKind::secondary, this);
    copy_->setIcon(copyIcon());
    copy_->setObjectName(QStringLiteral("copyTotpKey"));
    // Spaces that group the key for reading are dropped from the copy, so "ABCD EFGH" is copied as
    // "ABCDEFGH". remove() edits in place, so it works on a temporary and the shown key keeps its
    // grouping.
    copy_->setOnPressed([this] { copy(this, QString(setup_.key).remove(QRegularExpression(QStringLiteral("\\s")))); });
    row->addWidget(copy_, 0, Qt::AlignVCenter);
    column->addLayout(row);
    column->addSpacing(6);
    account_ = new KaldroText([](const ThemeData &d) {
        return d.type.bodyMedium.withSize(14).withColor(d.kaldro.neutrals.muted);
    }, this);
    account_->setWordWrap(true);
    column->addWidget(account_);
    // Must follow the creation of the widgets above, since it writes to the QR code, the key and,
    // through retext(), the captions.
    setSetup(setup);
    followTexts(this, [this] { retext(); });
}

void KaldroTotpSetupView::setSetup(const KaldroTotpSetup &setup) {
    // Stored before retext(), which reads the account from setup_.
    setup_ = setup;
    qr_->setText(setup.otpauthUri);
    key_->setText(setup.key);
    retext();
}

// The account stands inside a translated sentence, so it is written anew both for a new setup and
// for a new language.
void KaldroTotpSetupView::retext() {
    const KaldroStrings &t = KaldroStrings::of();
    qr_->setAccessibleName(t.enrolTitle());
    keyLabel_->setText(t.totpKey());
    copy_->setLabel(t.copy());
    account_->setText(t.totpAccount(setup_.account));
}

KaldroBackupCodesView::KaldroBackupCodesView(const QStringList &codes, QWidget *parent) : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    text_ = new KaldroText([](const ThemeData &d) {
        TextStyle s = d.type.bodyMedium.withSize(15).withColor(d.kaldro.neutrals.ink);
        s.height = 1.4;
        return s;
    }, this);
    text_->setWordWrap(true);
    column->addWidget(text_);
    column->addSpacing(14);
    box_ = new KaldroBox(
        [](const ThemeData &d) {
            return KaldroBox::Look{.fill = d.kaldro.neutrals.surface,
                                   .radius = 12,
                                   .border = Border{.width = 1, .color = d.kaldro.neutrals.line}};
        },
        this);
    box_->setObjectName(QStringLiteral("backupCodes"));
    auto *flow = new KaldroFlowLayout(box_, 24, 8);
    flow->setContentsMargins(16, 12, 16, 12);
    column->addWidget(box_);
    column->addSpacing(10);
    copy_ = new KaldroButton(QString(), KaldroButtonKind::secondary, this);
    copy_->setIcon(copyIcon());
    copy_->setObjectName(QStringLiteral("copyBackupCodes"));
    // One code per line, in the order given, whatever way the flow breaks them on screen.
    copy_->setOnPressed([this] { copy(this, codes_.join(u'\n')); });
    column->addWidget(copy_, 0, Qt::AlignLeft);
    // Needs box_ to have its flow layout already, as the codes are added to it.
    setCodes(codes);
    followTexts(this, [this] {
        const KaldroStrings &t = KaldroStrings::of();
        text_->setText(t.backupText());
        copy_->setLabel(t.copyCodes());
    });
}

void KaldroBackupCodesView::setCodes(const QStringList &codes) {
    codes_ = codes;
    QLayout *flow = box_->layout();
    // takeAt() hands the item over, and deleting an item does not delete its widget, so both are
    // deleted here. The widget goes first because it is reached through the item. Without this,
    // old codes would stay beside the new ones.
    while (QLayoutItem *item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &code : codes) {
        auto *text = selectable(new KaldroText(code, [](const ThemeData &d) {
            TextStyle s = d.type.titleMedium.withSize(17).withWeight(600).withColor(d.kaldro.neutrals.ink);
            s.tracking = 1;
            s.tabularFigures = true;
            return s;
        }, box_));
        // One width for every code lets them line up in columns when the flow breaks into rows.
        text->setFixedWidth(120);
        flow->addWidget(text);
    }
}

}  // namespace kaldro
