/*
 * Shows a page over the whole window where an address can be edited, and tells the caller whether
 * it was saved. openKaldroConnectionSettings builds the page, waits on a shared RouteResult::State
 * and returns true only after a successful save. The page hands the typed text to the caller's
 * callback: an error text or an exception keeps it open with the message under the field, no error
 * closes it. Saving, cancelling and Escape all end in finish(), whose closed signal fills the
 * shared state and wakes the waiting coroutine. The address first shown is shortened by leaving
 * out what counts as default.
 */
#include "ui_kit/connect/screens/kaldro_connection_settings.h"

#include "ui_kit/connect/screens/kaldro_entry.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/theme/motion.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/themed.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>
#include <memory>

namespace kaldro {

// Decides from the text alone, with no name lookup. A host without a dot counts as local, which
// covers plain machine names and the usual IPv6 literals; the colon test catches IPv6 forms that
// also contain dots.
bool localLooking(const QString &hostText) {
    const QString host = hostText.toLower();
    if (host == u"localhost") return true;
    if (!host.contains(u'.')) return true;
    if (host.contains(u':')) return true;
    for (const char *end : {".local", ".lan", ".home.arpa", ".internal"})
        if (host.endsWith(QLatin1String(end))) return true;
    static const QRegularExpression dotted(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const QRegularExpressionMatch m = dotted.match(host);
    if (!m.hasMatch()) return false;
    const int a = m.captured(1).toInt();
    const int b = m.captured(2).toInt();
    return a == 10 || a == 127 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168) ||
           (a == 169 && b == 254) || (a == 100 && b >= 64 && b <= 127);
}

QString kaldroShortAddress(const QString &url) {
    const QUrl uri(url, QUrl::StrictMode);
    if (!uri.isValid() || uri.host().isEmpty()) return url;
    const QString host = uri.host();
    const QString scheme = uri.scheme().toLower();
    const bool local = localLooking(host);
    const bool defaultScheme = scheme == (local ? u"http" : u"https");
    int port = uri.port();
    // A written standard port says no more than none.
    if ((scheme == u"http" && port == 80) || (scheme == u"https" && port == 443)) port = -1;
    if (scheme == u"http" && port == 3000 && defaultScheme) port = -1;
    const QString path = uri.path();
    QString out;
    if (!defaultScheme) out += scheme + QStringLiteral("://");
    // QUrl::host() gives an IPv6 address without its brackets; they are put back so that a
    // following port stays distinct from the address.
    out += host.contains(u':') ? u'[' + host + u']' : host;
    if (port >= 0) out += u':' + QString::number(port);
    if (path != u"/api/v1" && !path.isEmpty() && path != u"/") out += path;
    return out;
}

namespace {
// A failure's text for the screen: one written for people (it has Cyrillic letters), else the
// fixed text.
QString failureText(std::exception_ptr error) {
    try {
        // Rethrowing is how the type behind the pointer is reached, so the pointer must not be
        // null. A std::exception without Cyrillic and a thrown value of another type both end at
        // the fixed text below.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
        if (text.contains(cyrillic)) return text;
    } catch (...) {
    }
    return KaldroStrings::of().serverError();
}

KaldroText *bodyText(double size, double lineHeight = 1.4) {
    auto *t = new KaldroText([size, lineHeight](const ThemeData &d) {
        TextStyle s = d.type.bodyMedium.withSize(size).withColor(d.kaldro.neutrals.secondary);
        s.height = lineHeight;
        return s;
    });
    t->setWordWrap(true);
    return t;
}
}  // namespace

KaldroConnectionSettingsScreen::KaldroConnectionSettingsScreen(KaldroConnectionSettingsFields fields, QWidget *parent)
    : QWidget(parent), onSave_(std::move(fields.onSave)) {
    heading_ = new KaldroText([](const ThemeData &d) {
        return d.type.headlineSmall.withSize(22).withWeight(700).withColor(d.kaldro.neutrals.ink);
    });
    heading_->setWordWrap(true);
    text_ = bodyText(15);
    label_ = new KaldroFieldLabel(QString());
    address_ = new KaldroEntryField();
    address_->setObjectName(QStringLiteral("serverUrl"));
    address_->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    address_->setText(fields.address.isEmpty() ? QString() : kaldroShortAddress(fields.address));
    connect(address_, &QLineEdit::returnPressed, this, [this] { kaldroLaunch(save()); });
    // The style reads error_ when it is evaluated, so a change of error_ needs the restyle() in
    // sync() to show in the colour.
    help_ = new KaldroText([this](const ThemeData &d) {
        return error_ ? d.input.error.withSize(13) : d.input.helper.withSize(13);
    });
    help_->setObjectName(QStringLiteral("serverUrlHelp"));
    help_->setWordWrap(true);
    help_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    save_ = new KaldroButton(QString(), KaldroButtonKind::main);
    save_->setObjectName(QStringLiteral("saveConnection"));
    save_->setExpand(true);
    save_->setOnPressed([this] { kaldroLaunch(save()); });
    cancel_ = new KaldroButton(QString(), KaldroButtonKind::secondary);
    cancel_->setObjectName(QStringLiteral("closeConnectionSettings"));
    cancel_->setExpand(true);
    cancel_->setOnPressed([this] { finish(false); });

    auto *layout = new KaldroEntryLayout({.app = fields.app,
                                          .title = fields.title,
                                          .children = {kaldroSpaced(heading_, 0, 8), kaldroSpaced(text_, 0, 24), label_,
                                                       address_, kaldroSpaced(help_, 6), kaldroSpaced(save_, 20),
                                                       kaldroSpaced(cancel_, 10)},
                                          .language = fields.language,
                                          .maxWidth = kMaxWidth},
                                         this);
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(layout);
    followTexts(this, [this] { retext(); });
}

// Runs one save at a time: Return in the field can call this while the button is disabled, so
// busy_ is tested here too. An error without text still counts as an error, because has-value
// decides and not the content.
QCoro::Task<void> KaldroConnectionSettingsScreen::save() {
    if (busy_ || finished_ || !onSave_) co_return;
    busy_ = true;
    error_.reset();
    sync();
    // The callback and the typed text are copied into the coroutine, so both outlive the screen if
    // it is deleted during the wait.
    const KaldroSaveAddress callback = onSave_;
    const QString typed = address_->text();
    QPointer<KaldroConnectionSettingsScreen> self(this);
    std::optional<QString> error;
    try {
        error = co_await callback(typed);
    } catch (...) {
        error = failureText(std::current_exception());
    }
    // The screen may have been deleted during the wait; no member may be touched before this test.
    if (!self) co_return;
    busy_ = false;
    error_ = error;
    sync();
    if (!error) finish(true);
}

// The first outcome wins, and closed is emitted at most once. Deletion is put off with
// deleteLater() because this runs from the screen's own key handler, button callbacks and save().
void KaldroConnectionSettingsScreen::finish(bool saved) {
    if (finished_) return;
    finished_ = true;
    Q_EMIT closed(saved);
    hide();
    deleteLater();
}

void KaldroConnectionSettingsScreen::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        finish(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

void KaldroConnectionSettingsScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (kaldroHasHardKeyboard()) address_->setFocus(Qt::OtherFocusReason);
}

void KaldroConnectionSettingsScreen::retext() {
    const KaldroStrings &t = KaldroStrings::of();
    heading_->setText(t.connectionSettings());
    text_->setText(t.connectionSettingsText());
    label_->setText(t.branchAddress());
    save_->setLabel(t.save());
    cancel_->setLabel(t.cancel());
    sync();
}

void KaldroConnectionSettingsScreen::sync() {
    const KaldroStrings &t = KaldroStrings::of();
    help_->setText(error_.value_or(t.branchAddressHelp()));
    // Restyled before measuring, so that the font metrics below belong to the style now in use.
    help_->restyle();
    // Room for the longest text (an error of four lines) is kept whatever stands there, so
    // the centred column does not move as the text under the field changes.
    const QFontMetricsF fm(help_->font());
    help_->setFixedHeight(int(std::ceil(fm.lineSpacing() * 4)));
    address_->setError(error_.has_value());
    save_->setEnabled(!busy_);
    cancel_->setEnabled(!busy_);
}

namespace {
// Keeps a page over the whole window as the window changes size.
class FillWindow : public QObject {
public:
    // Being a child of the page, the filter goes away with it, and the window then stops calling
    // it.
    FillWindow(QWidget *page, QWidget *window) : QObject(page), page_(page) {
        window->installEventFilter(this);
        page->setGeometry(window->rect());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Resize && page_)
            page_->setGeometry(static_cast<QWidget *>(watched)->rect());
        return false;
    }

private:
    QPointer<QWidget> page_;
};

void resumeLater(const std::shared_ptr<RouteResult::State> &state) {
    if (!state->waiter || !qApp) return;
    // Resumes from the event loop and not inside the signal that ended the page, so the caller's
    // code does not run in the middle of finish() or a destructor. The handle is taken out before
    // use, so a second queued call finds nothing to resume.
    QTimer::singleShot(0, qApp, [state] {
        if (std::coroutine_handle<> waiter = std::exchange(state->waiter, {})) waiter.resume();
    });
}
}  // namespace

QCoro::Task<bool> openKaldroConnectionSettings(QWidget *context, QString address, KaldroLanguage *language,
                                              KaldroSaveAddress onSave, TolvuApp app, QString title) {
    if (!context) co_return false;
    QWidget *window = context->window();
    auto *screen = new KaldroConnectionSettingsScreen(
        {.app = app, .title = title, .address = address, .onSave = std::move(onSave), .language = language}, window);
    new FillWindow(screen, window);
    auto state = std::make_shared<RouteResult::State>();
    QObject::connect(screen, &KaldroConnectionSettingsScreen::closed, screen, [state](bool saved) {
        state->done = true;
        state->value = saved;
        resumeLater(state);
    });
    // Covers a page deleted without closing, for instance together with its window. No value is
    // set then, and the result falls back to false. After a normal close, done is already set and
    // this does nothing.
    QObject::connect(screen, &QObject::destroyed, [state] {
        if (state->done) return;
        state->done = true;
        resumeLater(state);
    });
    // The route stack closes the page through cancel(); the guarded pointer makes a late call on a
    // deleted page harmless.
    RouteStack::of(window)->track(screen, RouteKind::page, [page = QPointer(screen)] {
        if (page) page->cancel();
    });
    screen->raise();
    screen->show();
    (new KaldroPageTransitionsBuilder(screen))->enter();
    // Nothing after this wait uses the context, window or screen, as they may be gone by then.
    const std::any value = co_await RouteResult(state);
    co_return valueAs<bool>(value).value_or(false);
}

}  // namespace kaldro
