/*
 * Takes a PIN from an on-screen pad or a hardware keyboard, hands it to the owner's callback and
 * shows the refusal or the timed pause that comes back. The state is the typed digits, busy_,
 * failure_ and pauseLeft_; methods change it and then call sync(), which derives the dots,
 * messages and enabled buttons from it. A replaceable ticker counts a pause down second by second.
 * Layout events of the scroll area run a second path, which lowers the keys and then scrolls so
 * that the sign-in button stays in sight. Keys can also be painted ahead off screen, one step per
 * call.
 */
#include "ui_kit/connect/screens/kaldro_pin_screen.h"

#include "ui_kit/connect/screens/kaldro_entry.h"
#include "ui_kit/connect/screens/kaldro_network_mark.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_icon.h"
#include "ui_kit/widgets/kaldro_language_switch.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QGridLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QHBoxLayout>
#include <QPaintDevice>
#include <QFont>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace kaldro {

using namespace std::chrono_literals;

// Passes a QTimer's timeout on as ticked. The screen knows only the KaldroTicker interface, so
// setTicker() can put another source of ticks in its place.
KaldroTimerTicker::KaldroTimerTicker(QObject *parent) : KaldroTicker(parent), timer_(new QTimer(this)) {
    connect(timer_, &QTimer::timeout, this, &KaldroTicker::ticked);
}
void KaldroTimerTicker::start(int intervalMs) { timer_->start(intervalMs); }
void KaldroTimerTicker::stop() { timer_->stop(); }
bool KaldroTimerTicker::isActive() const { return timer_->isActive(); }

// Six circles; the typed ones filled. Assistive technology hears "PIN" and the count only.
class KaldroPinDots : public QWidget {
public:
    static constexpr double kDot = 16, kSide = 7, kBorder = 2;
    explicit KaldroPinDots(QWidget *parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("pinDots"));
        // Each dot takes 16 + 2 * 7 = 30 px of width, so the third one is painted from x = 2 * 30
        // + 7 = 67.
        setFixedSize(int(KaldroPinScreen::kMaxDigits * (kDot + 2 * kSide)), int(kDot));
        followTheme(this, [this] { update(); });
    }
    void setCount(int count) {
        count_ = count;
        setAccessibleDescription(QString::number(count));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const KaldroNeutrals &n = KaldroTheme::of(this).neutrals;
        for (int i = 1; i <= KaldroPinScreen::kMaxDigits; ++i) {
            const bool filled = i <= count_;
            // The first kMinDigits circles have a dark outline even when empty, which shows how
            // many digits are required; the optional ones stay faint until filled.
            const QColor border = (i <= KaldroPinScreen::kMinDigits || filled) ? n.ink : n.faint;
            const QRectF box((i - 1) * (kDot + 2 * kSide) + kSide, 0, kDot, kDot);
            paintBox(p, box, filled ? n.ink : QColor(Qt::transparent), kDot / 2, Border{kBorder, border});
        }
    }

private:
    int count_ = 0;
};

// A key of the PIN pad: takes no focus, so the screen keeps the hardware keys.
class KaldroPinKey : public KaldroPressable {
public:
    static constexpr double kHeight = 64;
    static constexpr double kRadius = 14;
    KaldroPinKey(const QString &digit, std::function<void()> action, QWidget *parent = nullptr)
        : KaldroPressable(parent), digit_(digit) {
        // An empty digit makes this the erase key: it gets the icon in place of a glyph and the
        // object name by which retext() finds it to set its spoken name.
        setBorderRadius(kRadius);
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setObjectName(digit.isEmpty() ? QStringLiteral("pinErase") : QStringLiteral("pin-") + digit);
        setAccessibleName(digit);
        setOnTap(std::move(action));
        followTheme(this, [this] { update(); });
    }
    static constexpr int kLeastHeight = 44;
    // Lower on a low window, so that the sign-in button stays in view.
    void setKeyHeight(int height) {
        // updateGeometry() asks for a new layout, and the screen answers layout requests by
        // fitting the keys again. Leaving early on an unchanged height keeps that from going round
        // without end.
        if (height == height_) return;
        height_ = height;
        updateGeometry();
    }
    int keyHeight() const { return height_; }
    // Paints the key once on a scratch image, so that its first paint on screen finds the
    // face, the outlines and the icon already made.
    bool readyForPaint() const { return ready_; }
    void readyFirstPaint(QPainter &scratch) {
        // Set only here, not by a normal paint, so a key that has already been on screen still
        // counts as not ready until this has run once.
        ready_ = true;
        scratch.save();
        paintContent(scratch);
        scratch.restore();
    }
    // The hint and the minimum share one height, and the vertical policy is fixed, so the layout
    // cannot squeeze a key; its height changes through setKeyHeight() alone.
    QSize sizeHint() const override { return QSize(int(kHeight), height_); }
    QSize minimumSizeHint() const override { return QSize(48, height_); }
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintContent(QPainter &painter) override {
        const auto data = ThemeData::of(this);
        const KaldroNeutrals &n = data->kaldro.neutrals;
        const QColor ink = isEnabled() ? n.ink : n.faint;
        paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), isEnabled() ? n.surface : n.page, kRadius,
                 Border{1, n.line});
        if (digit_.isEmpty()) {
            painter.drawImage(QPointF((width() - kIcon) / 2.0, (height() - kIcon) / 2.0), eraseImage(painter, ink));
            return;
        }
        painter.setFont(digitFont(*data));
        painter.setPen(ink);
        painter.drawText(rect(), Qt::AlignCenter, digit_);
    }

private:
    static constexpr int kIcon = 26;
    QFont digitFont(const ThemeData &data) const {
        return data.type.titleLarge.withSize(28).withWeight(600).font(uiScale(this));
    }
    // The icon tinted once per colour and pixel ratio, not on every paint.
    const QImage &eraseImage(const QPainter &painter, const QColor &ink) {
        const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // Disabling a key changes its ink, and moving to another monitor can change the ratio;
        // either one makes the icon anew. At a ratio of 1.5 the image is 26 * 1.5 = 39 pixels wide
        // but is still drawn as 26 logical units.
        if (erase_.isNull() || eraseInk_ != ink || erase_.devicePixelRatio() != ratio) {
            const int pixels = std::max(1, int(std::lround(kIcon * ratio)));
            QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            {
                // The inner scope ends the painter before the image is moved into the cache; an
                // image must not be moved while it is being painted on.
                QPainter p(&image);
                eraseIcon().paint(p, QRectF(0, 0, kIcon, kIcon), ink);
            }
            erase_ = std::move(image);
            eraseInk_ = ink;
        }
        return erase_;
    }
    int height_ = int(kHeight);
    bool ready_ = false;
    QImage erase_;
    QColor eraseInk_;
    static KaldroIcon eraseIcon() {
        return KaldroIcon::fromPath(
            "M22 3H7c-.69 0-1.23.35-1.59.88L0 12l5.41 8.11c.36.53.9.89 1.59.89h15c1.1 0 2-.9 2-2V5c0-1.1-.9-2-2-2zm0 "
            "16H7.07L2.4 12l4.66-7H22v14zm-11.59-2L14 13.41 17.59 17 19 15.59 15.41 12 19 8.41 17.59 7 14 10.59 "
            "10.41 7 9 8.41 12.59 12 9 15.59z");
    }
    QString digit_;
};

namespace {

KaldroText *text(KaldroText::Style style) {
    auto *t = new KaldroText(std::move(style));
    t->setWordWrap(true);
    return t;
}
}  // namespace

KaldroPinScreen::KaldroPinScreen(KaldroPinScreenFields fields, QWidget *parent)
    : QWidget(parent), onPin_(std::move(fields.onPin)), errorText_(std::move(fields.errorText)) {
    // The pad's keys refuse focus, so the screen itself takes it and receives the hardware keys in
    // keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);

    // Network line.
    networkRow_ = new QWidget;
    auto *row = new QHBoxLayout(networkRow_);
    row->setContentsMargins(0, 0, 0, 12);
    row->setSpacing(12);
    mark_ = new KaldroNetworkMark(NetworkLink{}, 40);
    row->addWidget(mark_);
    networkName_ = text([](const ThemeData &d) {
        return d.type.titleMedium.withSize(17).withWeight(600).withColor(d.kaldro.neutrals.ink);
    });
    row->addWidget(networkName_, 1);

    place_ = text([](const ThemeData &d) { return d.type.bodyLarge.withSize(16).withColor(d.kaldro.neutrals.muted); });
    place_->setObjectName(QStringLiteral("pinPlace"));
    note_ = new KaldroNote(QString());
    noteBox_ = kaldroSpaced(note_, 12);

    auto *heading = new QWidget;
    auto *headingColumn = new QVBoxLayout(heading);
    headingColumn->setContentsMargins(0, 0, 0, 18);
    headingColumn->setSpacing(6);
    title_ = text([](const ThemeData &d) {
        return d.type.headlineSmall.withSize(24).withWeight(700).withColor(d.kaldro.neutrals.ink);
    });
    text_ = text([](const ThemeData &d) {
        TextStyle s = d.type.bodyMedium.withSize(15).withColor(d.kaldro.neutrals.secondary);
        s.height = 1.4;
        return s;
    });
    headingColumn->addWidget(title_);
    headingColumn->addWidget(text_);
    titleBox_ = kaldroSpaced(heading, 20);

    dots_ = new KaldroPinDots;
    auto *dotsRow = new QWidget;
    auto *dotsBox = new QHBoxLayout(dotsRow);
    dotsBox->setContentsMargins(0, 0, 0, 0);
    dotsBox->addWidget(dots_, 0, Qt::AlignHCenter);

    paused_ = new KaldroCallout(QString(), KaldroStatus::attention);
    paused_->setObjectName(QStringLiteral("pinPaused"));
    pausedBox_ = kaldroSpaced(paused_, 14);
    problem_ = new KaldroEntryProblem(QString());
    addKey(problem_, QStringLiteral("pinError"));
    problemBox_ = kaldroSpaced(problem_, 14);

    auto *pad = new QWidget;
    auto *grid = new QGridLayout(pad);
    // The spacing of 10 gives each key 5 px towards its neighbours; the 5 in the margins gives the
    // outer keys the same on their outer sides.
    grid->setContentsMargins(5, 18 + 5, 5, 18 + 5);
    grid->setSpacing(10);  // 5 px around every key
    for (int i = 0; i < 3; ++i) grid->setColumnStretch(i, 1);
    const auto place = [&](const QString &digit, int r, int c) {
        auto *key = new KaldroPinKey(digit, digit.isEmpty() ? std::function<void()>([this] { erase(); })
                                                            : std::function<void()>([this, digit] { type(digit); }));
        keys_.append(key);
        grid->addWidget(key, r, c);
    };
    // Digit 6 lands in row 5 / 3 = 1, column 5 % 3 = 2. The erase key must be placed last, because
    // readyNextKey() takes the end of keys_ for it.
    for (int d = 1; d <= 9; ++d) place(QString::number(d), (d - 1) / 3, (d - 1) % 3);
    place(QStringLiteral("0"), 3, 1);
    place(QString(), 3, 2);

    signIn_ = new KaldroButton(QString(), KaldroButtonKind::main);
    signIn_->setObjectName(QStringLiteral("pinSignIn"));
    signIn_->setExpand(true);
    signIn_->setOnPressed([this] { kaldroLaunch(submit()); });

    layout_ = new KaldroEntryLayout({.app = fields.app,
                                     .title = fields.title,
                                     .children = {networkRow_, place_, noteBox_, titleBox_, dotsRow, pausedBox_,
                                                  problemBox_, pad, signIn_},
                                     .language = fields.language,
                                     .onService = std::move(fields.onService),
                                     .maxWidth = kMaxWidth},
                                    this);
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(layout_);

    // The viewport reports changes of the window's size, the page inside it changes of the
    // content, such as a message appearing. Both lead to eventFilter().
    layout_->scrollArea()->viewport()->installEventFilter(this);
    if (QWidget *page = layout_->scrollArea()->widget()) page->installEventFilter(this);

    // These calls come after all widgets are built: setLink() runs retext() and sync(), which
    // touch the keys, dots, messages and button. The ticker comes first, as pause() uses it
    // without a null test.
    setTicker(new KaldroTimerTicker);
    setLink(fields.link);
    setPlace(fields.place);
    setNote(fields.note);
    followTexts(this, [this] { retext(); });
    sync();
}

namespace {
// An image to paint on ahead, at the screen's pixel ratio, that nobody sees.
QImage scratchImage(QSizeF size, double ratio) {
    // At least one pixel each way, since a painter cannot begin on an empty image. A size of 100
    // by 64 at a ratio of 2 gives 200 by 128 pixels.
    QImage scratch((size * ratio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    scratch.setDevicePixelRatio(ratio);
    scratch.fill(Qt::transparent);
    return scratch;
}
}  // namespace

// Does one piece of work per call and returns true, or false once nothing is left, so a caller can
// spread the cost by calling again until it gets false.
bool KaldroPinScreen::readyNextKey() {
    // first the language switch, whose labels the first layout after the answer measures
    if (KaldroLanguageSwitch *languages = layout_ ? layout_->languageSwitch() : nullptr; languages && !switchReady_) {
        switchReady_ = true;
        QImage scratch = scratchImage(languages->sizeHint(), devicePixelRatioF());
        QPainter painter(&scratch);
        languages->readyFirstPaint(painter);
        return true;
    }
    // the first digit loads the face and the erase key its icon; the other digits add a glyph each
    QList<KaldroPinKey *> order = keys_;
    // Moves the erase key from the end to second place: 1, erase, 2, 3 and so on. The two costly
    // first paints are then done before the cheap ones.
    if (order.size() > 2) order.move(order.size() - 1, 1);
    for (KaldroPinKey *key : std::as_const(order)) {
        if (key->readyForPaint()) continue;
        // one image for every key: a painter's engine is made once per image
        if (readyScratch_.isNull()) readyScratch_ = scratchImage(key->size(), devicePixelRatioF());
        QPainter painter(&readyScratch_);
        key->readyFirstPaint(painter);
        return true;
    }
    // All keys are ready, so the shared image is released; later calls just find nothing to do.
    readyScratch_ = QImage();
    return false;
}

KaldroPinScreen::~KaldroPinScreen() {
    if (ticker_) ticker_->stop();
}

// Takes ownership: the old ticker is deleted and the new one becomes a child of the screen. It
// must be non-null and not the one already set. A running pause goes on with its remaining time,
// though the current second starts afresh.
void KaldroPinScreen::setTicker(KaldroTicker *ticker) {
    const bool running = ticker_ && ticker_->isActive();
    if (ticker_) delete ticker_.data();
    ticker_ = ticker;
    ticker->setParent(this);
    connect(ticker, &KaldroTicker::ticked, this, &KaldroPinScreen::tick);
    if (running) ticker->start(1000);
}

void KaldroPinScreen::setPlace(const std::optional<QString> &place) {
    place_->setText(place.value_or(QString()));
    // Kept as a flag because isVisible() is false for a child until the whole screen is shown, and
    // relayoutTitle() already runs in the constructor. An empty text that is present still counts
    // as a place.
    hasPlace_ = place.has_value();
    place_->setVisible(hasPlace_);
    relayoutTitle();
}

void KaldroPinScreen::relayoutTitle() {
    // With nothing above it the content begins with the title.
    const bool above = link_ || hasPlace_ || hasNote_;
    titleBox_->layout()->setContentsMargins(0, above ? 20 : 0, 0, 0);
}

// Without a link the mark keeps its last state, unseen in the hidden row. retext() is needed
// because the network's name is part of a translated sentence.
void KaldroPinScreen::setLink(const std::optional<NetworkLink> &link) {
    link_ = link;
    if (link) mark_->setLink(*link);
    networkRow_->setVisible(link.has_value());
    relayoutTitle();
    retext();
}

void KaldroPinScreen::setNote(const std::optional<QString> &note) {
    note_->setText(note.value_or(QString()));
    hasNote_ = note.has_value();
    noteBox_->setVisible(hasNote_);
    relayoutTitle();
}

// Minutes are not split into hours and fractions of a second are cut off: 125 s gives 2 minutes
// and 125 - 120 = 5, shown as 2:05, and an hour reads 60:00.
QString KaldroPinScreen::clock(std::chrono::milliseconds duration) {
    const qint64 s = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    const qint64 m = s / 60;
    return QString::number(m) + u':' + QStringLiteral("%1").arg(s - 60 * m, 2, 10, QLatin1Char('0'));
}

// Digits beyond kMaxDigits are dropped silently. An accepted digit also takes away the last
// failure text, as a new try has begun.
void KaldroPinScreen::type(const QString &digit) {
    if (busy_ || pauseLeft_ || pin_.size() >= kMaxDigits) return;
    pin_ += digit;
    failure_.reset();
    sync();
}

void KaldroPinScreen::erase() {
    // A pause does not block erasing from the keyboard.
    if (busy_ || pin_.isEmpty()) return;
    pin_.chop(1);
    sync();
}

// Return reaches this even while the button is disabled, so the conditions are tested again here.
// While busy_ is set neither type() nor erase() changes the digits, so what was sent is what the
// dots show.
QCoro::Task<void> KaldroPinScreen::submit() {
    if (busy_ || pauseLeft_ || pin_.size() < kMinDigits || !onPin_) co_return;
    busy_ = true;
    sync();
    const QString pin = pin_;
    // The callback is copied into the coroutine so that it survives the screen being deleted
    // during the wait.
    const KaldroPinCheck check = onPin_;
    QPointer<KaldroPinScreen> self(this);
    std::optional<KaldroPinReply> reply;
    std::exception_ptr error;
    try {
        reply = co_await check(pin);
    } catch (...) {
        error = std::current_exception();
    }
    // If the screen is gone, no member may be touched, but a failure still goes on to whoever
    // awaits this.
    if (!self) {
        if (error) std::rethrow_exception(error);
        co_return;
    }
    busy_ = false;
    if (error) {
        // The digits stay for another try, and the failure is not left unsaid.
        failure_ = errorText_ ? errorText_(error) : KaldroStrings::of().serverError();
        sync();
        std::rethrow_exception(error);
    }
    // Once there is an answer the digits are cleared, a refusal included; only a thrown error
    // keeps them.
    pin_.clear();
    if (reply) {
        if (const auto *failed = std::get_if<KaldroPinFailed>(&*reply)) {
            failure_ = failed->message;
        } else {
            failure_.reset();
            // A reply that is not KaldroPinFailed has to be KaldroPinPaused, or std::get throws. A
            // new kind of reply needs its own branch before this one.
            pause(std::get<KaldroPinPaused>(*reply).wait);
        }
    }
    sync();
}

// Replaces a pause already running and does not add to it. Stopping and starting the ticker makes
// the first second a whole one.
void KaldroPinScreen::pause(std::chrono::milliseconds duration) {
    ticker_->stop();
    // Whole seconds, and at least one: the clock never reads 0:00 or less while input is locked.
    const auto whole = std::chrono::ceil<std::chrono::seconds>(duration);
    // 2500 ms is rounded up to 3 s; zero or a negative wait becomes 1 s.
    pauseLeft_ = std::max<std::chrono::milliseconds>(whole, 1s);
    ticker_->start(1000);
    sync();
}

// Counts ticks and does not read a clock: a pause of 3 s shows 2, then 1, and the third tick ends
// it. A tick with no pause running just stops the ticker.
void KaldroPinScreen::tick() {
    if (!pauseLeft_) {
        ticker_->stop();
        return;
    }
    const auto left = *pauseLeft_ - 1s;
    if (left <= 0ms) {
        pauseLeft_.reset();
        ticker_->stop();
    } else {
        pauseLeft_ = left;
    }
    // When the pause has ended this also unlocks the keypad, and the sign-in button if enough
    // digits are there.
    sync();
}

bool KaldroPinScreen::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) {
        // Only observes: the event still goes on to the watched widget. The keys are fitted at
        // once, while scrolling waits until the layout has settled.
        fitKeys();
        keepSignInInView();
    }
    return QWidget::eventFilter(watched, event);
}

// Where the screen is too low for everything at full size, the keys give up height (down to
// 44 px, still a whole touch target) before the sign-in button leaves the view and the
// view, scrolling to it, cuts the logo.
void KaldroPinScreen::fitKeys() {
    QScrollArea *area = layout_->scrollArea();
    QWidget *page = area->widget();
    if (!page || keys_.isEmpty()) return;
    constexpr int rows = 4;
    const int now = keys_.first()->keyHeight();
    // Works out the height as if the keys were at their full 64, whatever they have now. Otherwise
    // shrunken keys would make the column seem to fit, and the keys would jump back and forth or
    // never grow again.
    const int full = heightAt(page, area->viewport()->width()) + rows * (int(KaldroPinKey::kHeight) - now);
    const int over = std::max(0, full - area->viewport()->height());
    // The keys can give 4 * (64 - 44) = 80 px in all; overflow_ is what remains beyond that. With
    // 100 px too much it is 20, and keepSignInInView() scrolls for it.
    overflow_ = std::max(0, over - rows * (int(KaldroPinKey::kHeight) - KaldroPinKey::kLeastHeight));
    // The loss per row is rounded up so that the rows together cover the excess: 50 px too much
    // takes (50 + 3) / 4 = 13 from each key, leaving 51, and 4 * 13 = 52 is enough.
    const int height = std::max(KaldroPinKey::kLeastHeight, int(KaldroPinKey::kHeight) - (over + rows - 1) / rows);
    if (height == now) return;
    for (KaldroPinKey *key : std::as_const(keys_)) key->setKeyHeight(height);
}

// Where the keys have given all the height they can and the column is still taller than the
// view (a refusal, a pause or a note under a low window), the view stands just so far down
// that the keypad and the sign-in button, with the margin under it, are in sight. Looked at
// once the layout has placed the column anew.
void KaldroPinScreen::keepSignInInView() {
    // One layout pass can bring many events; the flag folds them into a single queued run.
    if (keepQueued_) return;
    keepQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        keepQueued_ = false;
        QScrollArea *area = layout_->scrollArea();
        QWidget *page = area->widget();
        if (!page) return;
        // the keys first take their height for the column as it is now
        fitKeys();
        // Applies the new key heights now, as the position of the sign-in button is read from the
        // layout just below.
        if (page->layout()) page->layout()->activate();
        QScrollBar *bar = area->verticalScrollBar();
        // without a block between the dots and the keys, the keys alone make it fit
        const bool block = hasNote_ || !problemBox_->isHidden() || !pausedBox_->isHidden();
        if (!block || overflow_ == 0) return;
        // 16: the margin the frame keeps under its column
        const int bottom = signIn_->mapTo(page, QPoint(0, signIn_->height())).y() + 16;
        // With the button's lower edge plus margin at 720 and a view of 600, the view moves down
        // by 120. The clamp keeps it at the top when all fits, and within the bar's range
        // otherwise.
        bar->setValue(std::clamp(bottom - area->viewport()->height(), 0, bar->maximum()));
    });
}

void KaldroPinScreen::keyPressEvent(QKeyEvent *event) {
    const QString text = event->text();
    // Compares the typed character and not the key code, so the number row and the numeric keypad
    // both work, and digits of other scripts are not taken.
    if (text.size() == 1 && text[0] >= u'0' && text[0] <= u'9') {
        type(text);
    } else if (event->key() == Qt::Key_Backspace) {
        erase();
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        kaldroLaunch(submit());
    } else {
        QWidget::keyPressEvent(event);  // not ours: ignored, so it goes on
        return;
    }
    // Accepted even when the digit, erase or submit was refused, so that a locked screen does not
    // pass PIN keys on to its parent.
    event->accept();
}

void KaldroPinScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Hardware keys then arrive at once, without a tap on the screen first.
    setFocus(Qt::OtherFocusReason);
}

void KaldroPinScreen::retext() {
    const KaldroStrings &t = KaldroStrings::of();
    networkName_->setText(link_ ? t.network(link_->name) : QString());
    title_->setText(t.pinTitle());
    text_->setText(t.pinText());
    dots_->setAccessibleName(t.pinLabel());
    // The digit keys are named by their own digit; only the erase key has a name that depends on
    // the language.
    for (KaldroPinKey *key : keys_)
        if (key->objectName() == u"pinErase") key->setAccessibleName(t.erase());
    // The sign-in label and the pause text are translated in sync(), so it must follow a change of
    // language too.
    sync();
}

// Must be called after each change of the digits, busy_, failure_ or pauseLeft_, since the widgets
// do not follow these by themselves.
void KaldroPinScreen::sync() {
    const KaldroStrings &t = KaldroStrings::of();
    dots_->setCount(int(pin_.size()));
    pausedBox_->setVisible(pauseLeft_.has_value());
    if (pauseLeft_) paused_->setTitle(t.pinPaused(clock(*pauseLeft_)));
    // A pause takes precedence, so the two messages are never shown together. Showing or hiding a
    // box changes the column's height, which comes back through eventFilter() to fit the keys.
    problemBox_->setVisible(!pauseLeft_ && failure_.has_value());
    if (failure_) problem_->setMessage(*failure_);
    // This locks the pad alone; keys from the hardware keyboard bypass it and are held back by the
    // tests in type(), erase() and submit().
    const bool keypad = !busy_ && !pauseLeft_;
    for (KaldroPinKey *key : keys_) key->setEnabled(keypad);
    signIn_->setLabel(busy_ ? t.signingIn() : t.signIn());
    signIn_->setEnabled(!busy_ && !pauseLeft_ && pin_.size() >= kMinDigits);
}

}  // namespace kaldro
